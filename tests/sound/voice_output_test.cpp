/*
 * Plays block chains through the driver on a simulated card and checks what is heard, how the DMA
 * transfers are cut and what the status word says. A test hands over a chain, lets the clock run
 * and reads the logs of DMA counts, DSP commands and DAC samples. SetUp notes the length of each
 * log once the driver is ready, so the accessors return what came later; looping tests call it
 * again to boot anew for each case. The status word reads 0xFFFF during sound, a marker's value
 * once one is passed, and 0 when output ends.
 */
#include <gtest/gtest.h>

#include "platform/host/boot.h"
#include "platform/machine/memory.h"
#include "platform/machine/vectors.h"
#include "tests/sound/card_sound_fixture.h"
#include "tests/support/e2e/temp_folder.h"
#include "viewer/shell/viewer_state.h"
#include "viewer/sound/voicedrv/driver_state.h"
#include "viewer/sound/voicedrv/voice_driver.h"

namespace {

using zmw::Bytes;
using zmw::VoiceClipBuilder;

constexpr uint8_t RATE_8000 = 131;
// One sample lasts 256 - 131 = 125 microseconds.
constexpr Nanos SAMPLE_8000 = 125 * NS_PER_US;

class VoiceOutputTest : public CardSoundTest {
 protected:
  void SetUp() override {
    boot();
    ASSERT_EQ(start_driver(), INIT_OK);
    // Starting the driver has already sent DSP commands, so the log lengths must be noted after
    // it, not before.
    counts_before_ = dma_counts().size();
    commands_before_ = dsp_commands().size();
    samples_before_ = dac_values().size();
  }
  // What the output did since the test's driver was ready.
  std::vector<uint16_t> new_counts() const {
    auto all = dma_counts();
    return {all.begin() + static_cast<long>(counts_before_), all.end()};
  }
  std::vector<uint8_t> transfer_commands() const {
    std::vector<uint8_t> out;
    auto all = dsp_commands();
    // Keeps the commands that start a transfer of sound data and drops others, such as those for
    // the time constant and the speaker.
    for (size_t i = commands_before_; i < all.size(); ++i) {
      const uint8_t c = all[i].command;
      if (c == 0x14 || (c >= 0x16 && c <= 0x17) || (c >= 0x61 && c <= 0x6F) ||
          (c >= 0x74 && c <= 0x77))
        out.push_back(c);
    }
    return out;
  }
  Bytes played() const {
    auto all = dac_values();
    return {all.begin() + static_cast<long>(samples_before_), all.end()};
  }
  size_t counts_before_ = 0, commands_before_ = 0, samples_before_ = 0;
};

TEST_F(VoiceOutputTest, BlockIsCutAtTheSixtyFourKilobytePage) {
  const Bytes data = ramp(10000);
  const Bytes chain = chain_of(VoiceClipBuilder().voice(RATE_8000, 0, data).end());
  // The sound data (behind six header bytes) starts 3000 bytes before 0x20000.
  ASSERT_EQ(play(chain, 0x20000 - 3000 - 6), 0);
  EXPECT_EQ(status(), 0xFFFF);
  EXPECT_TRUE(run_until_stopped());
  // A DMA count is one less than the bytes moved: 3000 bytes up to the boundary give 2999 and the
  // other 7000 give 6999. One transfer cannot cross the boundary, because the DMA address wraps
  // inside its 64 KB page.
  EXPECT_EQ(new_counts(), (std::vector<uint16_t>{2999, 6999}));
  EXPECT_EQ(transfer_commands(), (std::vector<uint8_t>{0x14, 0x14}));
  EXPECT_EQ(played(), data);
  EXPECT_EQ(status(), 0);
}

TEST_F(VoiceOutputTest, LaterChunksOfAnAdpcmBlockAndItsContinuationGoWithoutReferenceByte) {
  struct Case {
    uint8_t pack, first, later;
  };
  // Bit 0 of these packed commands asks for a reference byte, which only the first chunk has: 0x75
  // becomes 0x74. Were the bit left set, a data byte in mid-stream would be taken as a new
  // starting value. Pack 0 uses 0x14 throughout.
  const Case cases[] = {{1, 0x75, 0x74}, {2, 0x77, 0x76}, {3, 0x17, 0x16}, {0, 0x14, 0x14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.pack));
    SetUp();
    const Bytes chain = chain_of(
        VoiceClipBuilder().voice(RATE_8000, c.pack, ramp(300)).continuation(ramp(200)).end());
    // The first block crosses a page: two chunks of it, then the continuation.
    ASSERT_EQ(play(chain, 0x40000 - 100), 0);
    EXPECT_TRUE(run_until_stopped());
    EXPECT_EQ(transfer_commands(), (std::vector<uint8_t>{c.first, c.later, c.later}));
    // Six header bytes leave 94 data bytes before the page at 0x40000, hence 93. The other 300 -
    // 94 = 206 give 205, and the 200-byte continuation gives 199.
    EXPECT_EQ(new_counts(), (std::vector<uint16_t>{93, 205, 199}));
  }
}

// Packs 1 to 3 clear bit 0 within a block, while pack 4 keeps it there and sets bit 3, so the two
// rules must stay apart.
TEST_F(VoiceOutputTest, NumberedPacksSetBitThreeForLaterChunks) {
  const Bytes chain =
      chain_of(VoiceClipBuilder().voice(RATE_8000, 4, ramp(300)).continuation(ramp(10)).end());
  ASSERT_EQ(play(chain, 0x40000 - 100), 0);
  EXPECT_TRUE(run_until_stopped());
  // 0x61 for the first chunk, 0x69 for the rest of the block; the
  // continuation's adjustment then clears bit 0.
  EXPECT_EQ(transfer_commands(), (std::vector<uint8_t>{0x61, 0x69, 0x68}));
}

TEST_F(VoiceOutputTest, RepeatedStretchPlaysItsCountPlusOneTimes) {
  struct Case {
    uint16_t count;
    int times;
  };
  for (const Case& c : {Case{0, 1}, Case{2, 3}}) {
    SCOPED_TRACE(c.count);
    SetUp();
    // The ramps differ in length and starting value, so a missing or extra pass shows in the
    // samples as well as in their number.
    const Bytes a = ramp(40), b = ramp(30, 100);
    const Bytes chain = chain_of(VoiceClipBuilder()
                                     .repeat(c.count)
                                     .voice(RATE_8000, 0, a)
                                     .repeat_end()
                                     .voice(RATE_8000, 0, b)
                                     .end());
    ASSERT_EQ(play(chain), 0);
    EXPECT_TRUE(run_until_stopped());
    Bytes expected = repeated(a, c.times);
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(played(), expected);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(driver.in_loop, 0);
  }
}

TEST_F(VoiceOutputTest, MarkerValueStandsFromTheEndOfTheFirstBlockToTheEndOfTheChain) {
  const Bytes chain = chain_of(VoiceClipBuilder()
                                   .voice(RATE_8000, 0, ramp(80))
                                   .marker(0x1234)
                                   .text("between")
                                   .voice(RATE_8000, 0, ramp(80))
                                   .end());
  ASSERT_EQ(play(chain), 0);
  // After 40 of the first 80 samples the marker has not been reached. Another 80 bring the clock
  // to about sample 120, inside the second block, where the marker's value must stand although
  // sound is still playing.
  run_for(40 * SAMPLE_8000);
  EXPECT_EQ(status(), 0xFFFF);
  run_for(80 * SAMPLE_8000);
  EXPECT_EQ(status(), 0x1234);
  EXPECT_NE(driver.driver_state, STATE_STOPPED);
  EXPECT_TRUE(run_until_stopped());
  EXPECT_EQ(status(), 0);
  EXPECT_EQ(played().size(), 160u);
}

TEST_F(VoiceOutputTest, ChainWithoutSoundEndsAtOnceAndTheNextIsTaken) {
  const Bytes chains[] = {
      chain_of(VoiceClipBuilder().end()),
      chain_of(VoiceClipBuilder().marker(0x0101).text("title").end()),
      chain_of(VoiceClipBuilder().block(9, Bytes(20, 0x33)).end()),
  };
  for (const Bytes& chain : chains) {
    // No time is run between start and check. With nothing to transfer, no interrupt will come to
    // finish the chain, so the call itself has to walk to the end and clear the status.
    EXPECT_EQ(play(chain), 0);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(driver.driver_state, STATE_STOPPED);
  }
  EXPECT_EQ(play(chain_of(VoiceClipBuilder().voice(RATE_8000, 0, ramp(10)).end())), 0);
  // The refused start must not disturb the ten samples already under way, which are compared
  // below.
  EXPECT_EQ(play(chain_of(VoiceClipBuilder().end())), 1);  // busy now
  EXPECT_TRUE(run_until_stopped());
  EXPECT_EQ(played(), ramp(10));
}

TEST_F(VoiceOutputTest, SilenceKeepsTheDacAtTheMiddleForItsDurationPlusOne) {
  const Bytes chain = chain_of(VoiceClipBuilder()
                                   .voice(RATE_8000, 0, Bytes{0x10})
                                   .silence(99, RATE_8000)
                                   .voice(RATE_8000, 0, Bytes{0xF0})
                                   .end());
  ASSERT_EQ(play(chain), 0);
  const Nanos start = clock_now();
  EXPECT_TRUE(run_until_stopped());
  // A silence of 99 lasts 100 samples at 0x80, the middle of unsigned 8-bit sound. With one sample
  // on either side the chain takes 102 sample times, or 12.75 ms.
  Bytes expected{0x10};
  expected.insert(expected.end(), 100, 0x80);
  expected.push_back(0xF0);
  EXPECT_EQ(played(), expected);
  EXPECT_NEAR(static_cast<double>(clock_now() - start), 102.0 * SAMPLE_8000, 5.0 * SAMPLE_8000);
}

TEST_F(VoiceOutputTest, EndlessStretchBrokenWithModeZeroFinishesItsPass) {
  const Bytes a = ramp(100), b = ramp(20, 50);
  const Bytes chain = chain_of(VoiceClipBuilder()
                                   .repeat(0xFFFF)
                                   .voice(RATE_8000, 0, a)
                                   .repeat_end()
                                   .voice(RATE_8000, 0, b)
                                   .end());
  ASSERT_EQ(play(chain), 0);
  run_for(250 * SAMPLE_8000);  // into the third pass
  // 250 samples are two full passes of 100 and half of the third, and mode 0 lets that pass
  // finish. The stretch counts as closed from this call on, so the second call answers 1 even
  // though the pass is still sounding.
  EXPECT_EQ(voice_driver(VD_BREAK_LOOP, VoiceDriverArgs{.value = 0}), 0);
  EXPECT_EQ(voice_driver(VD_BREAK_LOOP, VoiceDriverArgs{.value = 0}), 1);  // no stretch open
  EXPECT_TRUE(run_until_stopped());
  Bytes expected = repeated(a, 3);
  expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(played(), expected);
  EXPECT_EQ(status(), 0);
}

TEST_F(VoiceOutputTest, StretchBrokenAtOnceGoesOnBehindItsEndOrEndsTheOutput) {
  struct Case {
    const char* what;
    bool stretch_end;
  };
  for (const Case& c : {Case{"with a stretch end", true}, Case{"without one", false}}) {
    SCOPED_TRACE(c.what);
    SetUp();
    const Bytes a = ramp(200), b = ramp(20, 50);
    VoiceClipBuilder builder;
    builder.repeat(0xFFFF).voice(RATE_8000, 0, a);
    if (c.stretch_end) builder.repeat_end();
    builder.voice(RATE_8000, 0, b).end();
    ASSERT_EQ(play(chain_of(builder)), 0);
    run_for(50 * SAMPLE_8000);
    // Mode 1 cuts the transfer short and goes on behind the stretch end. If the chain has none
    // there is no place to resume, so the output ends and b is not heard.
    EXPECT_EQ(voice_driver(VD_BREAK_LOOP, VoiceDriverArgs{.value = 1}), 0);
    EXPECT_TRUE(run_until_stopped());
    const Bytes out = played();
    // Part of the first pass only, then the block behind the stretch.
    ASSERT_GE(out.size(), 40u);
    // Taking b off the end leaves the part of the first pass that was heard, about 50 samples. The
    // size check above also keeps this subtraction from going below zero.
    const size_t cut = out.size() - (c.stretch_end ? b.size() : 0);
    EXPECT_LT(cut, 60u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(cut)),
              Bytes(a.begin(), a.begin() + static_cast<long>(cut)));
    if (c.stretch_end) {
      EXPECT_EQ(Bytes(out.begin() + static_cast<long>(cut), out.end()), b);
    }
    EXPECT_EQ(status(), 0);
  }
}

TEST_F(VoiceOutputTest, StopPauseAndContinue) {
  const Bytes data = ramp(1000);
  ASSERT_EQ(play(chain_of(VoiceClipBuilder().voice(RATE_8000, 0, data).end())), 0);
  run_for(100 * SAMPLE_8000);
  EXPECT_EQ(voice_driver(VD_PAUSE), 0);
  const size_t at_pause = played().size();
  run_for(300 * SAMPLE_8000);
  // One further sample is tolerated; without the pause about 300 would follow.
  EXPECT_LE(played().size(), at_pause + 1);
  EXPECT_EQ(status(), 0xFFFF);  // paused is still playing
  EXPECT_EQ(voice_driver(VD_CONTINUE), 0);
  run_for(100 * SAMPLE_8000);
  EXPECT_GT(played().size(), at_pause + 50);
  EXPECT_EQ(voice_driver(VD_STOP), 0);
  EXPECT_EQ(status(), 0);
  const size_t at_stop = played().size();
  run_for(300 * SAMPLE_8000);
  EXPECT_LE(played().size(), at_stop + 1);
  // What was heard must be an unbroken start of the data, so the pause neither dropped nor
  // repeated a byte.
  EXPECT_EQ(played(), Bytes(data.begin(), data.begin() + static_cast<long>(played().size())));
  EXPECT_EQ(voice_driver(VD_STOP), 1);
}

TEST_F(VoiceOutputTest, StopTakesEffectAtOnceInSoundAndInSilence) {
  struct Case {
    const char* what;
    Bytes chain;
  };
  // 60000 samples at 8000 a second last 7.5 seconds, so a stop that waited for the block to end
  // would far exceed the millisecond allowed below.
  const Case cases[] = {
      {"sound", chain_of(VoiceClipBuilder().voice(RATE_8000, 0, Bytes(60000, 0x90)).end())},
      {"silence", chain_of(VoiceClipBuilder().silence(60000, RATE_8000).end())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_EQ(play(c.chain), 0);
    run_for(10 * NS_PER_MS);
    const Nanos asked = clock_now();
    EXPECT_EQ(voice_driver(VD_STOP), 0);
    EXPECT_LT(clock_now() - asked, NS_PER_MS);
    EXPECT_EQ(status(), 0);
    const size_t at_stop = played().size();
    run_for(100 * NS_PER_MS);
    EXPECT_LE(played().size(), at_stop + 1);
  }
}

TEST_F(VoiceOutputTest, BlocksThatCannotBePlayedArePassedOver) {
  struct Case {
    const char* what;
    Bytes block;
  };
  // The blocks are written out as raw bytes: type, three length bytes with the low one first, then
  // the body. The pack 11 block has a body of five, of which three are data.
  const Case cases[] = {
      {"a sound block with only its time constant and pack", {1, 2, 0, 0, RATE_8000, 0}},
      {"a sound block with only its time constant", {1, 1, 0, 0, RATE_8000}},
      {"an empty continuation", {2, 0, 0, 0}},
      {"pack 11", {1, 5, 0, 0, RATE_8000, 11, 0x11, 0x22, 0x33}},
      {"pack 255", {1, 3, 0, 0, RATE_8000, 255, 0x44}},
      {"type 200", {200, 2, 0, 0, 0x55, 0x66}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Bytes chain = c.block;
    const Bytes after = chain_of(VoiceClipBuilder().voice(RATE_8000, 0, ramp(20)).end());
    chain.insert(chain.end(), after.begin(), after.end());
    ASSERT_EQ(play(chain), 0);
    EXPECT_TRUE(run_until_stopped());
    EXPECT_EQ(played(), ramp(20));
  }
}

TEST_F(VoiceOutputTest, ContinuationOfAPassedOverBlockIsPassedOverWithIt) {
  struct Case {
    const char* what;
    Bytes block;
  };
  const Case cases[] = {
      {"pack 11", {1, 5, 0, 0, RATE_8000, 11, 0x11, 0x22, 0x33}},
      {"no sound data", {1, 2, 0, 0, 100, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // A 4-bit clip first, so that its command and rate are the driver's last.
    ASSERT_EQ(play(chain_of(VoiceClipBuilder().voice(166, 1, ramp(20)).end())), 0);
    ASSERT_TRUE(run_until_stopped());
    // The marks move past the 4-bit clip so that played() and transfer_commands() cover the chain
    // under test alone.
    samples_before_ = dac_values().size();
    commands_before_ = dsp_commands().size();
    // Were the continuation sent although its block was passed over, it would go out with the
    // settings the 4-bit clip left behind and add a transfer command to the two expected.
    Bytes chain = c.block;
    const Bytes after = chain_of(VoiceClipBuilder()
                                     .continuation(Bytes(300, 0x20))
                                     .voice(RATE_8000, 0, ramp(20))
                                     .continuation(ramp(10, 50))
                                     .end());
    chain.insert(chain.end(), after.begin(), after.end());
    ASSERT_EQ(play(chain), 0);
    EXPECT_TRUE(run_until_stopped());
    Bytes expected = ramp(20);
    const Bytes more = ramp(10, 50);
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(played(), expected);
    // One command is for the sound block and one for its own continuation: passing over stops at
    // the next block that can be played.
    EXPECT_EQ(transfer_commands(), (std::vector<uint8_t>{0x14, 0x14}));
  }
}

TEST_F(VoiceOutputTest, ChainThatRunsPastItsMemoryPlaysWhatItHoldsAndNothingFromBeyond) {
  struct Case {
    const char* what;
    Bytes chain;
    size_t held;  // bytes of the chain the driver is told about
    Bytes heard;
  };
  const Bytes a = ramp(30);
  const Bytes whole = chain_of(VoiceClipBuilder().voice(RATE_8000, 0, a).end());
  const Bytes no_end(whole.begin(), whole.end() - 1);
  const Bytes two = chain_of(VoiceClipBuilder().voice(RATE_8000, 0, a).voice(RATE_8000, 0, a));
  Bytes a_then_most = a;
  a_then_most.insert(a_then_most.end(), a.begin(), a.end() - 1);
  // The chain in whole is 4 + 2 + 30 + 1 = 37 bytes. Cut to 32 it loses the end block and four
  // samples, so 26 are heard although the block still claims 30. The chain in two has no end
  // block, so one byte less costs the last sample. With 0 or 3 bytes there is no complete header,
  // and the output ends without a sound.
  const Case cases[] = {
      {"the end block left out", no_end, no_end.size(), a},
      {"a block claiming more than there is", whole, whole.size() - 5,
       Bytes(a.begin(), a.end() - 4)},
      {"the second block cut short", two, two.size() - 1, a_then_most},
      {"nothing at all", whole, 0, {}},
      {"only part of a header", whole, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Whatever lies behind belongs to someone else and is loud.
    Bytes memory = c.chain;
    // Cutting to the held length first puts the 0xFF bytes right behind the end the driver is told
    // about, so reading one byte too many would be heard.
    memory.resize(c.held);
    memory.insert(memory.end(), 300, 0xFF);
    const FarPtr at = place(memory, 0x30000);
    ASSERT_EQ(voice_driver(VD_OUTPUT,
                           VoiceDriverArgs{.length = static_cast<uint32_t>(c.held), .pointer = at}),
              0);
    EXPECT_TRUE(run_until_stopped());
    EXPECT_EQ(played(), c.heard);
    EXPECT_EQ(status(), 0);
  }
}

TEST_F(VoiceOutputTest, EndlessStretchWithoutSoundDoesNotHoldTheMachine) {
  // The stretch holds just a marker, so no transfer or interrupt separates its passes. Repeating
  // it without end would keep the driver busy for good; it has to leave the stretch and reach the
  // sound behind it.
  const Bytes chain = chain_of(VoiceClipBuilder()
                                   .repeat(0xFFFF)
                                   .marker(0x0202)
                                   .repeat_end()
                                   .voice(RATE_8000, 0, ramp(10))
                                   .end());
  ASSERT_EQ(play(chain), 0);
  EXPECT_TRUE(run_until_stopped());
  EXPECT_EQ(played(), ramp(10));
}

// Passes over every sound block whose first sample is odd.
void skip_odd_sound(CpuRegs& regs) {
  // ES:BX points at the block in question, with its type at offset 0 and its first sample at
  // offset 6. Setting AX to 0 passes the block over, and leaving AX alone lets it play. The type
  // is tested first because other blocks may be too short to have a byte at offset 6.
  const FarPtr block{regs.es, regs.bx};
  if (mem_read8(block) == 1 && (mem_read8(far_add(block, 6)) & 1) != 0) regs.ax = 0;
}

TEST_F(VoiceOutputTest, CallbackChoosesTheBlocksThatPlay) {
  voice_driver(VD_SET_CALLBACK, VoiceDriverArgs{.pointer = register_native(skip_odd_sound)});
  // The ramps start at 2 and 3, so the handler lets just the middle one of the three blocks
  // through.
  const Bytes even = ramp(20, 2), odd = ramp(20, 3);
  const Bytes chain = chain_of(VoiceClipBuilder()
                                   .voice(RATE_8000, 0, odd)
                                   .voice(RATE_8000, 0, even)
                                   .voice(RATE_8000, 0, odd)
                                   .end());
  ASSERT_EQ(play(chain), 0);
  EXPECT_TRUE(run_until_stopped());
  EXPECT_EQ(played(), even);
}

// Three short sound blocks with a silence and a marker between.
Bytes chain_of_blocks() {
  const Bytes bytes = VoiceClipBuilder()
                          .voice(RATE_8000, 0, ramp(100))
                          .silence(100, RATE_8000)
                          .marker(7)
                          .voice(RATE_8000, 1, ramp(50))
                          .continuation(ramp(50))
                          .end()
                          .bytes();
  // The driver works on the bare chain, so the file header is cut off and the first byte is a
  // block type.
  return Bytes(bytes.begin() + zmw::VOICE_HEADER_SIZE, bytes.end());
}

// In real time the handler's DSP commands (time constant, transfer, length)
// wait for the DSP as they do in simulated time: a chain of several blocks
// plays to its end.
TEST(VoiceOutputRealTime, ChainOfBlocksPlaysToItsEnd) {
  TempFolder folder;
  MachineConfig machine;
  machine.clock = ClockMode::REAL;
  machine.sound_card = SoundCardChoice::SOUND_BLASTER;
  boot_platform(machine, dos_config_over_folder(folder.root()));
  reset_viewer_state();
  // The driver is started directly and given no status word, so this test watches driver_state
  // instead.
  ASSERT_EQ(voice_driver(VD_INIT), INIT_OK);
  const Bytes chain = chain_of_blocks();
  const FarPtr at = far_from_linear(0x30000);
  mem_copy_in(at, chain.data(), static_cast<uint32_t>(chain.size()));
  ASSERT_EQ(voice_driver(VD_OUTPUT, VoiceDriverArgs{.length = static_cast<uint32_t>(chain.size()),
                                                    .pointer = at}),
            0);
  const Nanos start = clock_now();
  // The chain sounds for about 50 ms: 100 and 101 samples at 8000 a second, then 100 packed bytes
  // at 4000 a second. The limit of one second ends the loop if output hangs, and the check behind
  // it then fails.
  while (driver.driver_state != STATE_STOPPED && clock_now() - start < NS_PER_S)
    clock_wait_until(clock_now() + NS_PER_MS);
  EXPECT_EQ(driver.driver_state, STATE_STOPPED);
}

}  // namespace
