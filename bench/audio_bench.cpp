// The sound path in real time, SDL's disk driver standing in for a sound
// card (it takes the samples at a device's pace and writes them to a file).
// Figures reported as counters:
//  - audio_s_per_s: seconds of sound the mixer makes in a second of host
//    time from an edge every tick of an 8000 a second clip;
//  - cpu_percent while the speaker plays an 8000 bytes a second clip, one
//    level a timer tick, as the speaker path does (goal: under 3 %);
//  - latency_ms from a speaker change to its sound at the device, mean and
//    worst (goal: under 40 ms; a key typed in the window waits up to one
//    window pump, 14 ms, more);
//  - underruns while the clip loops (goal: none), over
//    ZM_BENCH_AUDIO_SECONDS (ten minutes unless set).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "platform/audio/audio_mixer.h"
#include "platform/devices/pit.h"
#include "platform/devices/speaker.h"
#include "platform/host/audio_out.h"
#include "platform/host/boot.h"
#include "platform/machine/clock.h"
#include "platform/machine/delay.h"
#include "platform/machine/ports.h"
#include "platform/machine/vectors.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t TIMER_VECTOR = 0x08;
constexpr uint16_t PIC_COMMAND_PORT = 0x20;
constexpr uint8_t END_OF_INTERRUPT = 0x20;
constexpr uint8_t CHANNEL0_RATE = 0x34;
constexpr uint16_t DIVISOR_8000 = 149;
constexpr uint8_t SPEAKER_DATA = 0x02;

void boot_with_device() {
  boot_bench_machine(ClockMode::REAL);
  start_disk_audio();
}

void switch_off() { stop_disk_audio(); }

// A one-bit clip of a rising and falling tone, looped by a timer handler
// that writes its top bits to the speaker, 8000 times a second.
struct LoopedClip {
  std::vector<uint8_t> bytes;
  size_t at = 0;
};
LoopedClip g_clip;

void clip_tick(CpuRegs&) {
  uint8_t sample = g_clip.bytes[g_clip.at];
  g_clip.at = (g_clip.at + 1) % g_clip.bytes.size();
  uint8_t port = port_in8(SPEAKER_PORT) & ~0x03;
  port_out8(SPEAKER_PORT, static_cast<uint8_t>(port | ((sample & 0x80) ? SPEAKER_DATA : 0)));
  port_out8(PIC_COMMAND_PORT, END_OF_INTERRUPT);
}

void start_looped_clip() {
  g_clip = LoopedClip{};
  for (uint32_t period = 8; period < 40; ++period)
    for (uint32_t i = 0; i < 400; ++i)
      g_clip.bytes.push_back(i % period < period / 2 ? 0xC0 : 0x40);
  vector_set(TIMER_VECTOR, register_native(clip_tick));
  port_out8(PIT_COMMAND_PORT, CHANNEL0_RATE);
  port_out8(PIT_CHANNEL0_PORT, DIVISOR_8000 & 0xFF);
  port_out8(PIT_CHANNEL0_PORT, DIVISOR_8000 >> 8);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_LoopedClipOnTheSpeaker(benchmark::State& state) {
  const char* asked = std::getenv("ZM_BENCH_AUDIO_SECONDS");
  double seconds = asked != nullptr ? std::atof(asked) : 600.0;
  for (auto _ : state) {
    boot_with_device();
    start_looped_clip();
    delay(500);  // the queue settles
    AudioOutStats before = audio_out_stats();
    double cpu0 = process_cpu_seconds();
    Clock::time_point start = Clock::now();
    while (seconds_since(start) < seconds) delay(100);
    double wall = seconds_since(start);
    double cpu = process_cpu_seconds() - cpu0;
    AudioOutStats after = audio_out_stats();
    state.counters["cpu_percent"] = 100 * cpu / wall;
    state.counters["underruns"] = static_cast<double>(after.underruns - before.underruns);
    state.counters["longest_queue_ms"] = static_cast<double>(after.longest_queue) * 1000 / 48000;
    state.counters["queue_kept_ms"] = static_cast<double>(after.queue_target) * 1000 / 48000;
    state.counters["seconds"] = wall;
    switch_off();
  }
}

// Bytes of the disk driver's file, read from `offset` on.
std::vector<int16_t> samples_from(const std::string& path, size_t offset) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset * sizeof(int16_t)));
  std::vector<int16_t> out;
  int16_t v = 0;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) out.push_back(v);
  return out;
}

void BM_SpeakerChangeToDevice(benchmark::State& state) {
  constexpr int CHANGES = 10;
  double sum = 0, worst = 0;
  int measured = 0;
  for (auto _ : state) {
    boot_with_device();
    delay(500);
    size_t seen = samples_from(disk_audio_file(), 0).size();
    bool high = false;
    for (int n = 0; n < CHANGES; ++n) {
      // Silence long enough for the last step to fade out.
      delay(400);
      seen += samples_from(disk_audio_file(), seen).size();
      high = !high;
      Clock::time_point changed = Clock::now();
      port_out8(SPEAKER_PORT, high ? SPEAKER_DATA : 0);
      bool heard = false;
      while (!heard && seconds_since(changed) < 1.0) {
        delay(1);
        std::vector<int16_t> fresh = samples_from(disk_audio_file(), seen);
        for (int16_t v : fresh) heard = heard || v != 0;
        seen += fresh.size();
      }
      if (!heard) continue;
      double ms = seconds_since(changed) * 1000;
      sum += ms;
      worst = std::max(worst, ms);
      ++measured;
    }
    AudioOutStats stats = audio_out_stats();
    state.counters["underruns"] = static_cast<double>(stats.underruns);
    state.counters["queue_kept_ms"] = static_cast<double>(stats.queue_target) * 1000 / 48000;
    switch_off();
  }
  state.counters["latency_ms"] = measured > 0 ? sum / measured : -1;
  state.counters["worst_latency_ms"] = worst;
  state.counters["heard"] = measured;
}

// The mixer alone: a second of the worst a one-bit clip at 8000 bytes a
// second makes, an edge every tick.
void BM_MixerSecondOfEdges(benchmark::State& state) {
  constexpr Nanos TICK = NS_PER_S * DIVISOR_8000 / PIT_INPUT_HZ;
  std::vector<int16_t> out;
  for (auto _ : state) {
    AudioMixer mixer;
    auto speaker = mixer.add_source(0.5f);
    out.clear();
    bool high = false;
    for (Nanos t = 0; t < NS_PER_S; t += TICK) {
      high = !high;
      mixer.set_level(speaker, t, high ? 1.0f : 0.0f);
      if (t % (5 * NS_PER_MS) < TICK) mixer.render(t, out);
    }
    mixer.render(NS_PER_S, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_s_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_MixerSecondOfEdges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopedClipOnTheSpeaker)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpeakerChangeToDevice)->Iterations(1)->Unit(benchmark::kMillisecond);
