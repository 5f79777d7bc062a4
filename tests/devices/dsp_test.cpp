/*
 * Drives the sound card's DSP as a DOS driver would, through its ports and DMA channel 1, and
 * checks the samples, interrupts and memory bytes that result. The usual path is to build a
 * CardFixture, reset the DSP, program the DMA channel, send a command with its length, move the
 * clock on and compare. Waits are explicit, so times can be checked exactly; the test on the real
 * clock checks only a count, which it shares with its interrupt handler through globals. The last
 * tests time when a program waiting for a key is switched off beside a transfer.
 */
#include "platform/devices/dsp.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "platform/bios/keyboard_bios.h"
#include "platform/devices/dma.h"
#include "platform/devices/fm.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/pic.h"
#include "platform/machine/delay.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "platform/machine/vectors.h"
#include "tests/devices/card_fixture.h"

namespace {
// A time constant sets a period of 256 minus itself in microseconds: 256 - 131 = 125 us, or 8000
// samples a second.
constexpr uint8_t TC_8000 = 131;  // 1000000 / 125
// The longest transfer from here, 12000 bytes, ends at 0x2632F, still inside the 64 KB page at
// 0x20000, so only the test that aims at a page end meets the wrap.
constexpr uint32_t BUFFER = 0x23450;

// A recognisable pattern in memory at `linear`.
void fill_pattern(uint32_t linear, uint32_t n, uint8_t seed) {
  // A step of 7 is odd, so values repeat only after 256 bytes, and a dropped, doubled or shifted
  // byte shows up in a comparison.
  for (uint32_t i = 0; i < n; ++i) *mem_linear(linear + i) = static_cast<uint8_t>(seed + i * 7);
}

// The DSP takes a length as the count less one, low byte first: 300 is sent as 0x2B, 0x01. Pass 1
// to 65536; 0 would wrap and send 0xFF, 0xFF, the same as 65536.
void write_length(CardFixture& card, uint32_t n) {
  card.write(static_cast<uint8_t>(n - 1));
  card.write(static_cast<uint8_t>((n - 1) >> 8));
}
}  // namespace

TEST(Dsp, ResetAnswersAfterItsDelayAndOnlyOnceReleased) {
  CardFixture card;
  port_out8(DSP_RESET_PORT, 1);
  // Held in reset nothing answers, however long.
  clock_wait_until(clock_now() + 5 * NS_PER_MS);
  EXPECT_EQ(port_in8(DSP_READ_STATUS_PORT) & DSP_STATUS_BIT, 0);
  port_out8(DSP_RESET_PORT, 0);
  Nanos released = clock_now();
  // Release alone is not the answer: the ready bit must still be down right after it.
  EXPECT_EQ(port_in8(DSP_READ_STATUS_PORT) & DSP_STATUS_BIT, 0);
  while ((port_in8(DSP_READ_STATUS_PORT) & DSP_STATUS_BIT) == 0) {
  }
  Nanos answered = clock_now();
  EXPECT_GE(answered, released + DSP_RESET_ANSWER_NS);
  // A polling loop is woken at the answer, not long after it.
  EXPECT_LE(answered, released + DSP_RESET_ANSWER_NS + 2 * NS_PER_US);
  // The answer is a single byte, so taking it drops the ready bit again.
  EXPECT_EQ(port_in8(DSP_READ_DATA_PORT), DSP_RESET_ANSWER);
  EXPECT_EQ(port_in8(DSP_READ_STATUS_PORT) & DSP_STATUS_BIT, 0);
}

TEST(Dsp, IdentificationInvertsAndVersionFollowsTheMachine) {
  CardFixture card;
  ASSERT_TRUE(card.reset());
  for (uint8_t b : std::initializer_list<uint8_t>{0x00, 0xAA, 0xC6, 0xFF, 0x5A}) {
    card.write({0xE0, b});
    // The cast matters: ~b is worked out as an int, so for 0xAA it is -171, and only its low byte
    // is the 0x55 that the DSP sends.
    EXPECT_EQ(card.read(), static_cast<uint8_t>(~b)) << int(b);
  }
  for (uint16_t version : std::initializer_list<uint16_t>{0x0302, 0x0102, 0x0405}) {
    TestCard with = card_present();
    with.dsp_version = version;
    CardFixture other(with);
    ASSERT_TRUE(other.reset());
    other.write(0xE1);
    // The major number comes first: 0x0302 is read as 3, then 2.
    EXPECT_EQ(other.read(), version >> 8);
    EXPECT_EQ(other.read(), version & 0xFF);
  }
}

TEST(Dsp, WriteStatusIsBusyWhileACommandByteIsTaken) {
  CardFixture card;
  ASSERT_TRUE(card.reset());
  EXPECT_EQ(port_in8(DSP_WRITE_PORT) & DSP_STATUS_BIT, 0);
  port_out8(DSP_WRITE_PORT, 0xD1);
  // Read straight after the port write, so the busy time is measured from the byte itself. The 2
  // us allowed below cover the cost of the polling reads.
  Nanos written = clock_now();
  EXPECT_NE(port_in8(DSP_WRITE_PORT) & DSP_STATUS_BIT, 0);
  while (port_in8(DSP_WRITE_PORT) & DSP_STATUS_BIT) {
  }
  EXPECT_GE(clock_now(), written + DSP_WRITE_BUSY_NS);
  EXPECT_LE(clock_now(), written + DSP_WRITE_BUSY_NS + 2 * NS_PER_US);
}

TEST(Dsp, EightBitOutputPlaysMemoryAtTheRateAndInterruptsAsTheLastSampleLeaves) {
  struct Case {
    uint8_t irq, time_constant;
    uint32_t bytes;
  };
  // The periods are 125, 45, 250 and 91 us. The lengths include a single byte and two that need
  // the high length byte, and each case uses a different interrupt line.
  for (Case c : {Case{7, TC_8000, 300}, Case{5, 0xD3, 1}, Case{2, 0x06, 1000}, Case{3, 0xA5, 17}}) {
    SCOPED_TRACE(int(c.irq));
    TestCard with = card_present();
    with.irq = c.irq;
    CardFixture card(with);
    ASSERT_TRUE(card.reset());
    fill_pattern(BUFFER, c.bytes, c.irq);
    card.program_dma(DMA_MODE_OUTPUT, BUFFER, static_cast<uint16_t>(c.bytes - 1));
    // 0xD1 turns the speaker on, without which the samples would not count as heard; 0x40 sets the
    // time constant and 0x14 starts 8-bit output, with its length to follow.
    card.write({0xD1, 0x40, c.time_constant, 0x14});
    write_length(card, c.bytes);
    Nanos start = clock_now();
    const Nanos period = sample_period(c.time_constant);
    if (c.bytes > 1) {
      // Stopping half a period after a sample keeps the check clear of the moment a byte is
      // fetched. With 300 bytes, 150 have gone by then and the count has fallen from 299 to 149.
      clock_wait_until(start + period * (c.bytes / 2) + period / 2);
      EXPECT_EQ(card.dma_count(), c.bytes - 1 - c.bytes / 2);
    }
    clock_wait_until(start + period * (c.bytes + 5));
    std::vector<DspSample> out = card.samples();
    ASSERT_EQ(out.size(), c.bytes);
    for (uint32_t k = 0; k < c.bytes; ++k) {
      EXPECT_EQ(out[k].value, *mem_linear(BUFFER + k)) << k;
      // A sample leaves at the end of its period, so the first comes one period after the start
      // and the last of 300 at 37.5 ms, which is also when the interrupt is due.
      EXPECT_EQ(out[k].time, start + (k + 1) * period) << k;
      EXPECT_TRUE(out[k].heard);
    }
    ASSERT_EQ(card.interrupts().size(), 1u);
    EXPECT_EQ(card.interrupts()[0], out.back().time);
    // The channel was loaded with the length less one, so the last byte takes the count one past
    // zero, to 0xFFFF.
    EXPECT_EQ(card.dma_count(), 0xFFFF);
    EXPECT_TRUE(dma_terminal_count());
  }
}

TEST(Dsp, ATransferProgrammedAcrossItsPageEndWrapsWithinThePage) {
  CardFixture card;
  ASSERT_TRUE(card.reset());
  fill_pattern(0x10000, 0x10000, 3);
  fill_pattern(0x20000, 0x20, 200);  // what a carry into the page would play
  // The first 16 bytes come from 0x1FFF0 to 0x1FFFF and the other 16 from 0x10000 on, because the
  // channel's address is 16 bits and does not carry into the page. The two patterns differ at each
  // of those 16 places, so a carry would fail there.
  card.program_dma(DMA_MODE_OUTPUT, 0x1FFF0, 0x1F);
  card.write({0x40, TC_8000, 0x14});
  write_length(card, 0x20);
  clock_wait_until(clock_now() + 0x21 * sample_period(TC_8000));
  std::vector<DspSample> out = card.samples();
  ASSERT_EQ(out.size(), 0x20u);
  for (uint32_t k = 0; k < 0x20; ++k)
    EXPECT_EQ(out[k].value, *mem_linear(0x10000 + ((0xFFF0 + k) & 0xFFFF))) << k;
}

TEST(Dsp, ForcedInterruptArrivesOnTheLineAndReadingStatusWithdrawsIt) {
  for (uint8_t irq : std::initializer_list<uint8_t>{2, 3, 5, 7}) {
    TestCard with = card_present();
    with.irq = irq;
    CardFixture card(with);
    ASSERT_TRUE(card.reset());
    Nanos before = clock_now();
    card.write(0xF2);
    ASSERT_EQ(card.interrupts().size(), 1u) << int(irq);
    EXPECT_GE(card.interrupts()[0], before);
    EXPECT_LE(card.interrupts()[0], clock_now());
    // Masked, raised, then acknowledged at the DSP: nothing comes on unmasking.
    port_out8(PIC_MASK_PORT, 0xFF);
    card.write(0xF2);
    // This read withdraws the request before the line is unmasked. Left standing, the request
    // would come through the open mask and make the count 2.
    port_in8(DSP_READ_STATUS_PORT);
    port_out8(PIC_MASK_PORT, static_cast<uint8_t>(~(1u << irq)));
    port_in8(DSP_WRITE_PORT);
    EXPECT_EQ(card.interrupts().size(), 1u) << int(irq);
  }
}

TEST(Dsp, SilencesPlayTheirLengthAtTheMidLevelAndEndByThemselves) {
  // 0x80 is timed by the DSP alone; 0x61 to 0x6F run the DMA channel down
  // with it.
  for (uint8_t command : std::initializer_list<uint8_t>{0x80, 0x61, 0x64, 0x69, 0x6F}) {
    SCOPED_TRACE(int(command));
    CardFixture card;
    ASSERT_TRUE(card.reset());
    const uint32_t n = 250;
    // The pattern is not flat, so output taken from memory could not pass for the steady 0x80
    // expected below.
    fill_pattern(BUFFER, n, 1);
    card.program_dma(DMA_MODE_OUTPUT, BUFFER, n - 1);
    // 0x9C gives a period of 100 us, so the 250 samples of silence last 25 ms.
    card.write({0xD1, 0x40, 0x9C, command});
    write_length(card, n);
    Nanos start = clock_now();
    clock_wait_until(start + (n + 10) * sample_period(0x9C));
    std::vector<DspSample> out = card.samples();
    ASSERT_EQ(out.size(), n);
    for (const DspSample& s : out) EXPECT_EQ(s.value, 0x80);
    ASSERT_EQ(card.interrupts().size(), 1u);
    EXPECT_EQ(card.interrupts()[0], start + n * sample_period(0x9C));
    // 0x80 leaves the channel alone at 249; the other commands use up its bytes without playing
    // them.
    EXPECT_EQ(card.dma_count(), command == 0x80 ? n - 1 : 0xFFFF);
  }
}

TEST(Dsp, HaltStopsTheStreamAndContinueResumesItWhereItStood) {
  CardFixture card;
  ASSERT_TRUE(card.reset());
  const uint32_t n = 100;
  const Nanos period = sample_period(TC_8000);
  fill_pattern(BUFFER, n, 9);
  card.program_dma(DMA_MODE_OUTPUT, BUFFER, n - 1);
  card.write({0x40, TC_8000, 0x14});
  write_length(card, n);
  Nanos start = clock_now();
  // Half a period past the 30th sample, so the halt does not fall on a sample's own moment.
  clock_wait_until(start + 30 * period + period / 2);
  card.write(0xD0);
  Nanos halted = clock_now();
  size_t before = card.samples().size();
  // 50 ms is 400 periods, ample for the remaining samples and their interrupt to appear if the
  // halt did not hold.
  clock_wait_until(halted + 50 * NS_PER_MS);
  EXPECT_EQ(card.samples().size(), before);
  EXPECT_TRUE(card.interrupts().empty());
  card.write(0xD4);
  Nanos resumed = clock_now();
  clock_wait_until(resumed + (n + 1) * period);
  std::vector<DspSample> out = card.samples();
  ASSERT_EQ(out.size(), n);
  for (uint32_t k = 0; k < n; ++k) EXPECT_EQ(out[k].value, *mem_linear(BUFFER + k)) << k;
  // The rest keeps its spacing, shifted by the time it stood.
  Nanos shift = out[before].time - (start + (before + 1) * period);
  // How much of the broken period is still owed on resuming is left open, so the shift may differ
  // from the halt by a period either way. The spacing after that must be exact.
  EXPECT_GE(shift, resumed - halted - period);
  EXPECT_LE(shift, resumed - halted + period);
  for (size_t k = before + 1; k < n; ++k) EXPECT_EQ(out[k].time - out[k - 1].time, period);
  ASSERT_EQ(card.interrupts().size(), 1u);
  EXPECT_EQ(card.interrupts()[0], out.back().time);
}

TEST(Dsp, SpeakerGatesWhatIsHeardNotWhatTheDacPutsOut) {
  CardFixture card;
  ASSERT_TRUE(card.reset());
  fill_pattern(BUFFER, 40, 5);
  card.program_dma(DMA_MODE_OUTPUT, BUFFER, 39);
  // No 0xD1 goes first: after a reset the speaker is off, yet the DAC still gets its samples. The
  // 39 and 0 are the length less one.
  card.write({0x40, TC_8000, 0x14, 39, 0});
  clock_wait_until(clock_now() + 20 * sample_period(TC_8000));
  card.write(0xD1);
  clock_wait_until(clock_now() + 25 * sample_period(TC_8000));
  std::vector<DspSample> out = card.samples();
  ASSERT_EQ(out.size(), 40u);
  size_t switched = 0;
  for (const DspSample& e : card.events())
    if (!e.sample) ++switched;
  // Events that are not samples mark a change of the speaker, and 0xD1 makes just one.
  EXPECT_EQ(switched, 1u);
  EXPECT_FALSE(out.front().heard);
  EXPECT_TRUE(out.back().heard);
  // 0xD8 asks for the speaker's state, and 0xFF means on.
  card.write(0xD8);
  EXPECT_EQ(card.read(), 0xFF);
}

TEST(Dsp, AdpcmCarriesItsStateFromAReferenceTransferIntoTheNext) {
  CardFixture card;
  ASSERT_TRUE(card.reset());
  // Reference 100, then 4-bit codes +7 (+7, step 1 -> 2), +7 (+15, step 4),
  // +7 (+30, step 8), +0 (+4, step 4); the next transfer goes on from level
  // 156 and step 4: -1 (-6), -7 (-30).
  const uint8_t first[] = {100, 0x77, 0x70};
  // Codes are taken high nibble first, and bit 3 is the sign: 9 is -1 and F is -7.
  const uint8_t second[] = {0x9F};
  // A change is the code times the step plus half the step, rounded down: 7 * 2 + 1 = 15, 0 * 8 +
  // 4 = 4, 1 * 4 + 2 = 6. Here code 7 doubles the step, 0 halves it and 1 keeps it.
  const uint8_t expected[] = {100, 107, 122, 152, 156, 150, 120};
  mem_copy_in(far_from_linear(BUFFER), first, sizeof first);
  card.program_dma(DMA_MODE_OUTPUT, BUFFER, sizeof first - 1);
  // 0x75 takes its first byte as the reference level, which is put out too, so three bytes make 1
  // + 2 * 2 = 5 samples.
  card.write({0x40, TC_8000, 0x75, sizeof first - 1, 0});
  clock_wait_until(clock_now() + 6 * sample_period(TC_8000));
  EXPECT_EQ(card.samples().size(), 5u);
  mem_copy_in(far_from_linear(BUFFER), second, sizeof second);
  card.program_dma(DMA_MODE_OUTPUT, BUFFER, 0);
  // 0x74 has no reference byte: its single byte is two codes, which make sense only from the level
  // and step left by the first transfer.
  card.write({0x74, 0, 0});
  clock_wait_until(clock_now() + 3 * sample_period(TC_8000));
  std::vector<DspSample> out = card.samples();
  ASSERT_EQ(out.size(), sizeof expected);
  for (size_t k = 0; k < out.size(); ++k) EXPECT_EQ(out[k].value, expected[k]) << k;
  EXPECT_EQ(card.interrupts().size(), 2u);
}

TEST(Dsp, RecordingWritesWhatTheInputHearsIntoMemory) {
  auto mic = std::make_shared<MicSound>();
  // The same rate as the transfer, so each recorded byte falls on a frame of the sound and nothing
  // is interpolated.
  mic->rate_hz = 8000;
  const uint8_t heard[] = {0x10, 0x80, 0xFF, 0x00, 0x7F, 0x81, 0x42};
  // Turns a level back into a 16-bit sample: 0x10 becomes (16 - 128) * 256 = -28672, which must be
  // recorded as 0x10 again.
  for (uint8_t b : heard) mic->frame_sums.push_back((b - 128) * 256);
  for (bool with_mic : {true, false}) {
    TestCard with = card_present();
    if (with_mic) with.mic = mic;
    CardFixture card(with);
    ASSERT_TRUE(card.reset());
    const uint32_t n = 10;  // past the sound's end: silence
    // The filler shows a byte that was never written, and the one extra byte shows a transfer that
    // runs too far.
    mem_fill(far_from_linear(BUFFER), 0x33, n + 1);
    card.program_dma(DMA_MODE_INPUT, BUFFER, n - 1);
    card.write({0x40, TC_8000, 0x24});
    write_length(card, n);
    clock_wait_until(clock_now() + (n + 1) * sample_period(TC_8000));
    for (uint32_t k = 0; k < n; ++k) {
      uint8_t expect = with_mic && k < sizeof heard ? heard[k] : 0x80;
      EXPECT_EQ(*mem_linear(BUFFER + k), expect) << k;
    }
    EXPECT_EQ(*mem_linear(BUFFER + n), 0x33);
    EXPECT_EQ(card.interrupts().size(), 1u);
    EXPECT_TRUE(card.samples().empty());
  }
}

TEST(Dsp, AnAbsentCardLeavesItsPortsEmpty) {
  TestMachine m;
  for (uint16_t port : {DSP_RESET_PORT, DSP_READ_DATA_PORT, DSP_WRITE_PORT, DSP_READ_STATUS_PORT,
                        FM_STATUS_PORT, FM_ADLIB_STATUS_PORT}) {
    port_out8(port, 1);
    port_out8(port, 0);
    // 0xFF has the ready bit set, so on an empty port only the data byte, which is not the reset
    // answer, tells a program that no card is there.
    EXPECT_EQ(port_in8(port), 0xFF) << std::hex << port;
  }
}

// What a halt routine relies on: while samples flow, a loop on the write
// status sees it busy as each sample is taken, and is woken for it rather
// than left to spin through the gap.
TEST(Dsp, WriteStatusLoopDuringATransferWakesAtTheNextSample) {
  CardFixture card;
  ASSERT_TRUE(card.reset());
  const Nanos period = sample_period(TC_8000);
  card.program_dma(DMA_MODE_OUTPUT, BUFFER, 999);
  // 0xE7, 0x03 is 0x03E7 = 999, so 1000 samples flow, far longer than this test watches.
  card.write({0x40, TC_8000, 0x14, 0xE7, 0x03});
  Nanos start = clock_now();
  clock_wait_until(start + 10 * period + period / 3);
  int reads = 1;
  while ((port_in8(DSP_WRITE_PORT) & DSP_STATUS_BIT) == 0 && reads < 100000) ++reads;
  EXPECT_EQ(clock_now(), start + 11 * period);
  EXPECT_LT(reads, 10);
  // Halted, nothing is taken: the status stays free.
  card.write(0xD0);
  // Lets the busy time of the halt command itself pass, so it is not mistaken for a sample being
  // taken.
  clock_wait_until(clock_now() + DSP_WRITE_BUSY_NS);
  Nanos halted = clock_now();
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(port_in8(DSP_WRITE_PORT) & DSP_STATUS_BIT, 0);
  // If a read still waited a period for a sample, 1000 of them would take 125 ms.
  EXPECT_LT(clock_now() - halted, 2 * NS_PER_MS);
}

TEST(Dsp, ATransferWaitsForItsChannelAndAResetEndsIt) {
  CardFixture card;
  ASSERT_TRUE(card.reset());
  const Nanos period = sample_period(TC_8000);
  fill_pattern(BUFFER, 20, 4);
  // Started before the channel is programmed: it waits for it.
  card.write({0x40, TC_8000, 0x14, 19, 0});
  clock_wait_until(clock_now() + 5 * period);
  EXPECT_TRUE(card.samples().empty());
  card.program_dma(DMA_MODE_OUTPUT, BUFFER, 19);
  Nanos unmasked = clock_now();
  clock_wait_until(unmasked + 25 * period);
  std::vector<DspSample> out = card.samples();
  ASSERT_EQ(out.size(), 20u);
  EXPECT_EQ(out[0].value, *mem_linear(BUFFER));
  // The first sample's period ran out while the channel was masked, so it leaves the moment the
  // channel opens, not a period later.
  EXPECT_EQ(out[0].time, unmasked);
  ASSERT_EQ(card.interrupts().size(), 1u);
  EXPECT_EQ(card.interrupts()[0], out.back().time);

  // A reset in the middle: no more samples, no interrupt.
  card.program_dma(DMA_MODE_OUTPUT, BUFFER, 19);
  card.write({0x14, 19, 0});
  clock_wait_until(clock_now() + 5 * period);
  ASSERT_TRUE(card.reset());
  clock_wait_until(clock_now() + 30 * period);
  // The first transfer gave 20 samples and the reset comes about 5 periods into the second; left
  // to run, it would bring the total to 40.
  EXPECT_LT(card.samples().size(), 30u);
  EXPECT_EQ(card.interrupts().size(), 1u);
}

namespace {
// Shared by the test and the handler: the test sets both before it starts the first chunk, and the
// handler then counts them down and up.
int g_chunks_left = 0;
int g_chunks_done = 0;
void restart_from_handler(CpuRegs&) {
  // Reading the status withdraws the DSP's request, and the EOI then frees the interrupt
  // controller for the next chunk's interrupt.
  port_in8(DSP_READ_STATUS_PORT);
  port_out8(PIC_COMMAND_PORT, PIC_EOI);
  ++g_chunks_done;
  // From 3, the first two calls start another chunk and the third stops, so three chunks play in
  // all.
  if (--g_chunks_left <= 0) return;
  // As a driver does: the next chunk's DMA and DSP command from the handler,
  // each byte written once the DSP reads free.
  port_out8(DMA_SINGLE_MASK_PORT, 0x05);
  // Resets the byte order, so that the 9 lands in the count's low byte and the 0 in its high byte:
  // ten bytes.
  port_out8(DMA_FLIP_FLOP_PORT, 0);
  port_out8(DMA_CH1_COUNT_PORT, 9);
  port_out8(DMA_CH1_COUNT_PORT, 0);
  port_out8(DMA_SINGLE_MASK_PORT, 0x01);
  for (uint8_t b : std::initializer_list<uint8_t>{0x14, 9, 0}) {
    while (port_in8(DSP_WRITE_PORT) & DSP_STATUS_BIT) {
    }
    port_out8(DSP_WRITE_PORT, b);
  }
}
}  // namespace

// In real time the clock stands still inside a handler: the DSP must still
// come free there.
TEST(Dsp, AHandlerInRealTimeGetsItsCommandsThrough) {
  TestMachine folder;
  MachineConfig config;
  config.clock = ClockMode::REAL;
  config.sound_card = SoundCardChoice::SOUND_BLASTER;
  boot_platform(config, dos_config_over_folder(folder.root()));
  vector_set(PIC_VECTOR_BASE + CARD_IRQ_DEFAULT, register_native(restart_from_handler));
  // Clears only bit 7, which unmasks IRQ 7 and leaves the other lines as they were.
  port_out8(PIC_MASK_PORT, static_cast<uint8_t>(port_in8(PIC_MASK_PORT) & 0x7F));
  port_out8(DSP_RESET_PORT, 1);
  port_out8(DSP_RESET_PORT, 0);
  g_chunks_left = 3;
  g_chunks_done = 0;
  port_out8(DMA_SINGLE_MASK_PORT, 0x05);
  port_out8(DMA_FLIP_FLOP_PORT, 0);
  port_out8(DMA_MODE_PORT, DMA_MODE_OUTPUT);
  port_out8(DMA_CH1_COUNT_PORT, 9);
  port_out8(DMA_CH1_COUNT_PORT, 0);
  port_out8(DMA_SINGLE_MASK_PORT, 0x01);
  for (uint8_t b : std::initializer_list<uint8_t>{0x40, 0xD3, 0x14, 9, 0}) {
    while (port_in8(DSP_WRITE_PORT) & DSP_STATUS_BIT) {
    }
    port_out8(DSP_WRITE_PORT, b);
  }
  // A chunk is 10 samples of 45 us, so the loop normally ends soon; the 2000 steps only keep a
  // stuck DSP from hanging the test.
  for (int ms = 0; ms < 2000 && g_chunks_done < 3; ++ms) delay(1);
  EXPECT_EQ(g_chunks_done, 3);
}

namespace {
// Polls for a key until the machine switches off (or a bound far past it).
Nanos poll_until_switched_off() {
  try {
    // The way out is the exception thrown at switch-off; the bound lets the test fail instead of
    // running on for good.
    for (long i = 0; i < 10'000'000; ++i) bios_key_available();
  } catch (const MachinePowerOff&) {
  }
  return clock_now();
}

Nanos read_until_switched_off() {
  try {
    bios_read_key();
  } catch (const MachinePowerOff&) {
  }
  return clock_now();
}
}  // namespace

// A transfer of seconds raises nothing until its end: a program that waits
// for it while looking for keys is not idle, and with no key ever to come it
// is switched off only once nothing more can happen.
TEST(Dsp, ATransferUnderWayKeepsAProgramWaitingForAKeyRunning) {
  constexpr uint8_t TC_4000 = 6;
  constexpr uint32_t BYTES = 12000;  // three seconds
  const struct {
    const char* what;
    Nanos (*wait)();
    // How long after the transfer's end the machine stays on: a polling program gets a second,
    // while a blocking read ends at once.
    Nanos grace;
  } waits[] = {{"polling", poll_until_switched_off, NS_PER_S},
               {"reading", read_until_switched_off, 0}};
  for (const auto& w : waits) {
    SCOPED_TRACE(w.what);
    CardFixture card;
    ASSERT_TRUE(card.reset());
    // Tells the keyboard that no key will ever come, which is what lets a wait end in a
    // switch-off.
    keyboard_set_exhausted_query([] { return true; });
    card.program_dma(DMA_MODE_OUTPUT, BUFFER, BYTES - 1);
    card.write({0x40, TC_4000, 0x14});
    write_length(card, BYTES);
    const Nanos end = clock_now() + BYTES * sample_period(TC_4000);
    const Nanos off = w.wait();
    // The interrupt must have arrived before the switch-off, so the transfer was played to its
    // end.
    ASSERT_EQ(card.interrupts().size(), 1u);
    EXPECT_GE(off, end + w.grace);
    EXPECT_LT(off, end + w.grace + 100 * NS_PER_MS);
  }
}

// Halted, the transfer cannot go on by itself: the wait is idle again.
TEST(Dsp, AHaltedTransferDoesNotKeepAPollingProgramRunning) {
  CardFixture card;
  ASSERT_TRUE(card.reset());
  keyboard_set_exhausted_query([] { return true; });
  card.program_dma(DMA_MODE_OUTPUT, BUFFER, 11999);
  // 0xDF, 0x2E is 11999, a three-second transfer, and 0xD0 halts it as soon as it has started.
  card.write({0x40, 6, 0x14, 0xDF, 0x2E, 0xD0});
  const Nanos halted = clock_now();
  const Nanos off = poll_until_switched_off();
  EXPECT_TRUE(card.interrupts().empty());
  // The second of grace runs from the halt, well before the three seconds the transfer would have
  // taken.
  EXPECT_GE(off, halted + NS_PER_S);
  EXPECT_LT(off, halted + NS_PER_S + 100 * NS_PER_MS);
}
