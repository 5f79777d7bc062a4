/*
 * Sets up the simulated machine for the speaker tests and records port writes and clock calls with
 * their machine time. The port handlers and the clock stage are plain functions, so they share one
 * global record, which SetUp() empties.
 */
#include "tests/sound/sound_fixture.h"

#include "platform/devices/speaker.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "platform/machine/vectors.h"
#include "viewer/sound/speaker_output.h"

namespace {

struct Records {
  std::vector<PortWrite> port_writes;
  uint8_t port_value = 0;
  std::vector<Nanos> clock_calls;
  FarPtr bios_clock = NULL_FAR;
};
Records g_records;

// Reads give back the last value written, so a program that changes single bits of the port sees
// its own earlier writes.
uint8_t spy_read(void*, uint16_t) { return g_records.port_value; }
void spy_write(void*, uint16_t, uint8_t value) {
  g_records.port_value = value;
  g_records.port_writes.push_back({clock_now(), value});
}

void counting_clock(CpuRegs& regs) {
  g_records.clock_calls.push_back(clock_now());
  call_interrupt_handler(g_records.bios_clock, regs);
}

}  // namespace

void SoundTest::SetUp() {
  machine = std::make_unique<TestMachine>();
  g_records = Records{};
}

void SoundTest::TearDown() { machine.reset(); }

VoiceClip SoundTest::store_clip(const zmw::Bytes& bytes) {
  const auto length = static_cast<uint32_t>(bytes.size());
  FarPtr block = heap_alloc(length);
  EXPECT_FALSE(block.is_null());
  mem_copy_in(block, bytes.data(), length);
  return VoiceClip{block, length};
}

VoiceClip SoundTest::sound_clip(uint8_t time_constant, uint8_t pack, const zmw::Bytes& data) {
  return store_clip(zmw::VoiceClipBuilder().voice(time_constant, pack, data).end().bytes());
}

void SoundTest::spy_on_speaker_port(uint8_t initial) {
  g_records.port_value = initial;
  port_claim(SPEAKER_PORT, PortHandlers{nullptr, spy_read, spy_write});
}

const std::vector<PortWrite>& SoundTest::speaker_port_writes() { return g_records.port_writes; }

// Call this once after SetUp() and before the speaker is hooked. A second call would save
// counting_clock as the handler to pass on to, and it would then call itself without end.
void SoundTest::count_clock_calls() {
  g_records.bios_clock = vector_get(TIMER_INTERRUPT);
  vector_set(TIMER_INTERRUPT, register_native(counting_clock));
}

const std::vector<Nanos>& SoundTest::clock_calls() { return g_records.clock_calls; }

Nanos SoundTest::run_until_clip_ends(Nanos limit) {
  // The limit is tested only between events, so the time returned can lie a little past it.
  const Nanos until = clock_now() + limit;
  while (speaker.speaker_playing != 0 && clock_now() < until) clock_wait_next_event();
  return clock_now();
}
