/*
 * Gives the sound tests a simulated machine with a card and records what the driver sends to it.
 * boot() comes first: it builds the machine, empties the shared records and attaches the
 * observers. Then start_driver() readies the driver, play() hands it blocks, and the run functions
 * move the simulated clock on. The remaining methods turn the raw recorded bytes into commands,
 * DMA counts and samples.
 */
#include "tests/sound/card_sound_fixture.h"

#include "platform/devices/dma.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "viewer/sound/voicedrv/driver_state.h"
#include "viewer/sound/voicedrv/voice_driver.h"

namespace {

// dsp_bytes and dsp_times grow together, so the same index gives a byte and the moment it was
// written.
struct Records {
  std::vector<uint8_t> dsp_bytes;
  std::vector<Nanos> dsp_times;
  std::vector<uint8_t> count_bytes;
  std::vector<DspSample> dac;
};
Records g_records;

void note_write(void*, uint16_t port, uint8_t value, Nanos at) {
  if (port == DSP_WRITE_PORT) {
    g_records.dsp_bytes.push_back(value);
    g_records.dsp_times.push_back(at);
  }
  if (port == DMA_CH1_COUNT_PORT) g_records.count_bytes.push_back(value);
}

void note_samples(void*, const DspSample* samples, size_t count) {
  g_records.dac.insert(g_records.dac.end(), samples, samples + count);
}

// Argument bytes that follow each command byte the program uses.
int argument_bytes(uint8_t command) {
  // dsp_commands() relies on these counts to find where the next command starts. A command missing
  // here counts as having no arguments, and its argument bytes would then be read as commands.
  switch (command) {
    case 0x40:
    case 0xE0:
      return 1;
    case 0x14:
    case 0x16:
    case 0x17:
    case 0x24:
    case 0x74:
    case 0x75:
    case 0x76:
    case 0x77:
    case 0x80:
      return 2;
    default:
      return command >= 0x61 && command <= 0x6F ? 2 : 0;
  }
}

bool driver_stopped(const void*) { return driver.driver_state == STATE_STOPPED; }

}  // namespace

void CardSoundTest::boot(const TestCard& card) {
  // The old machine is destroyed before the new one is built; the assignment alone would construct
  // the second while the first still exists.
  machine.reset();
  machine = std::make_unique<TestMachine>(card);
  // Emptied after the machine is built, so nothing written during its construction stays in the
  // records.
  g_records = Records{};
  ports_observe_writes(note_write, nullptr);
  dsp_set_sink(note_samples, nullptr);
  status_word_ = static_alloc(sizeof(uint16_t));
}

void CardSoundTest::TearDown() {
  // The observers are detached before the machine they watch goes away.
  dsp_set_sink(nullptr, nullptr);
  ports_observe_writes(nullptr, nullptr);
  machine.reset();
}

uint16_t CardSoundTest::start_driver(uint8_t irq) {
  voice_driver(VD_SET_IRQ, VoiceDriverArgs{.value = irq});
  // The interrupt line is set before the initialisation. The result returned is that of VD_INIT;
  // the later call only tells the driver where its status word is.
  const uint16_t result = voice_driver(VD_INIT);
  voice_driver(VD_SET_STATUS, VoiceDriverArgs{.pointer = status_word_});
  return result;
}

uint16_t CardSoundTest::status() const { return mem_read16(status_word_); }

zmw::Bytes CardSoundTest::chain_of(const zmw::VoiceClipBuilder& builder) {
  const zmw::Bytes& bytes = builder.bytes();
  return zmw::Bytes(bytes.begin() + zmw::VOICE_HEADER_SIZE, bytes.end());
}

FarPtr CardSoundTest::place(const zmw::Bytes& blocks, uint32_t linear) {
  const FarPtr at = far_from_linear(linear);
  mem_copy_in(at, blocks.data(), static_cast<uint32_t>(blocks.size()));
  return at;
}

uint16_t CardSoundTest::play(const zmw::Bytes& blocks, uint32_t linear) {
  return voice_driver(VD_OUTPUT, VoiceDriverArgs{.length = static_cast<uint32_t>(blocks.size()),
                                                 .pointer = place(blocks, linear)});
}

bool CardSoundTest::run_until_stopped(Nanos limit) {
  const Nanos start = clock_now();
  // Steps from one due event to the next, but by at least 1 us so that the loop always advances,
  // and not past the limit. With a limit of 10 us and 4 us gone, an event due now gives a wait
  // until 5 us, and one due at 50 us a wait until 10 us.
  while (driver.driver_state != STATE_STOPPED && clock_now() - start < limit)
    clock_wait_until(std::min(start + limit, std::max(clock_next_due(), clock_now() + NS_PER_US)));
  return driver_stopped(nullptr);
}

void CardSoundTest::run_for(Nanos span) { clock_wait_until(clock_now() + span); }

std::vector<DspCommand> CardSoundTest::dsp_commands() {
  std::vector<DspCommand> out;
  const auto& bytes = g_records.dsp_bytes;
  for (size_t i = 0; i < bytes.size();) {
    DspCommand c{bytes[i], 0, g_records.dsp_times[i]};
    const int args = argument_bytes(bytes[i]);
    ++i;
    // Arguments come low byte first: 0x14, 0xFF, 0x01 becomes command 0x14 with argument 0x01FF.
    // If the recording ends early, the argument keeps the bytes that did arrive.
    for (int a = 0; a < args && i < bytes.size(); ++a, ++i)
      c.argument = static_cast<uint16_t>(c.argument | bytes[i] << (8 * a));
    out.push_back(c);
  }
  return out;
}

std::vector<DspCommand> CardSoundTest::commands_of(uint8_t command) {
  std::vector<DspCommand> out;
  // Filters decoded commands, not raw bytes, so an argument that happens to equal the command is
  // not counted.
  for (const DspCommand& c : dsp_commands())
    if (c.command == command) out.push_back(c);
  return out;
}

std::vector<uint16_t> CardSoundTest::dma_counts() {
  std::vector<uint16_t> out;
  const auto& bytes = g_records.count_bytes;
  // Each count is written as low byte, then high byte: 0xFF, 0x07 gives 0x07FF. A last byte
  // without its partner is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
  return out;
}

std::vector<DspSample> CardSoundTest::dac_samples() {
  // Must come before the records are read, so that the samples due up to now have reached the
  // sink.
  dsp_bring_up_to_date();
  std::vector<DspSample> out;
  for (const DspSample& s : g_records.dac)
    if (s.sample) out.push_back(s);
  return out;
}

std::vector<uint8_t> CardSoundTest::dac_values() {
  std::vector<uint8_t> out;
  for (const DspSample& s : dac_samples()) out.push_back(s.value);
  return out;
}

zmw::Bytes ramp(uint32_t count, uint8_t first) {
  zmw::Bytes out(count);
  // Values wrap at 256: starting from 250 they run 250, 1, 8. As 7 and 256 share no factor, 256
  // values pass before one repeats.
  for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(first + i * 7);
  return out;
}

zmw::Bytes repeated(const zmw::Bytes& bytes, int times) {
  zmw::Bytes out;
  for (int t = 0; t < times; ++t) out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}
