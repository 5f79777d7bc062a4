// The viewer's own sound path in real time: films played by the player with
// clips on the PC speaker (card:0) or on the sound card (card:1), SDL's disk
// driver standing in for the host's audio device (it takes the samples at a
// device's pace and writes them to a file). Figures
// reported as counters:
//  - cpu_percent while a film loops a clip of 8000 bytes a second at the
//    default speed (goal: under 3 % of a core), the speaker bytes output a
//    second (the clip's rate; 0 on the card), and the device's underruns
//    meanwhile (goal: none), over ZM_BENCH_SOUND_SECONDS (5 unless set);
//    with the device (device:1) and without any sound out (device:0), which
//    leaves the viewer's and the clock's own share;
//  - key_to_sound_ms: from a key that the film waits for, and that starts a
//    clip, to the clip's first sound at the device, mean and worst (goal:
//    under 40 ms).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "common/format/animation_format.h"
#include "platform/devices/keyboard.h"
#include "platform/host/audio_out.h"
#include "platform/host/boot.h"
#include "platform/machine/clock.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"
#include "tools/zmwriter/zm_writer.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/drawing.h"
#include "viewer/playback/player.h"
#include "viewer/shell/viewer_state.h"
#include "viewer/sound/sound_device.h"
#include "viewer/sound/sound_state.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t RATE_8000 = 131;
constexpr uint8_t SCAN_X = 0x2D, SCAN_ESC = 0x01, SCAN_ENTER = 0x1C;

// The viewer's own start-up of its sound: the card, when there is one, is
// detected and its driver started, calibration included.
void boot_with_sound(bool device, bool card) {
  boot_bench_machine(ClockMode::REAL, "/tmp", card);
  start_disk_audio(device);
  start_sound();
}

void switch_off() {
  stop_sound();
  stop_disk_audio();
}

FarPtr block_of(const std::vector<uint8_t>& bytes) {
  FarPtr block = heap_alloc(static_cast<uint32_t>(bytes.size()));
  mem_copy_in(block, bytes.data(), static_cast<uint32_t>(bytes.size()));
  return block;
}

// Two full-screen pictures, clip 0 of `clip_bytes` at 8000 a second, and
// the frame list `frames`.
void install_film(const std::vector<uint16_t>& frames, uint32_t clip_bytes) {
  std::vector<uint8_t> pixels(FRAME_BUFFER_SIZE);
  for (uint16_t p = 0; p < 2; ++p) {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * (p + 1));
    animation.pictures.width[p] = SCREEN_WIDTH;
    animation.pictures.height[p] = SCREEN_HEIGHT;
    animation.pictures.conventional[p] = block_of(pixels);
  }
  std::vector<uint8_t> list;
  for (uint16_t w : frames) {
    list.push_back(static_cast<uint8_t>(w));
    list.push_back(static_cast<uint8_t>(w >> 8));
  }
  animation.frame_list = block_of(list);
  animation.header.picture_count = 2;
  animation.header.frame_list_length = static_cast<uint16_t>(frames.size());
  animation.header.sound_count = 1;
  const zmw::Bytes clip =
      zmw::VoiceClipBuilder().voice(RATE_8000, 0, zmw::square_wave(clip_bytes, 18)).end().bytes();
  animation.clip_table[0] = block_of(clip);
  animation.clip_length[0] = static_cast<uint32_t>(clip.size());
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The speaker handler writes the port once a byte while it is heard.
uint64_t g_bytes_played = 0;
void count_bytes(void*, uint16_t port, uint8_t, Nanos) {
  if (port == SPEAKER_PORT) ++g_bytes_played;
}

void press_enter(void*, Nanos) { keyboard_push(SCAN_ENTER, 13); }

void BM_FilmWithLoopingClip(benchmark::State& state) {
  const char* asked = std::getenv("ZM_BENCH_SOUND_SECONDS");
  const double seconds = asked != nullptr ? std::atof(asked) : 5.0;
  for (auto _ : state) {
    boot_with_sound(state.range(0) != 0, state.range(1) != 0);
    install_film({CMD_SOUND_LOOP, 0, 0, 1}, 8000);
    g_bytes_played = 0;
    ports_observe_writes(count_bytes, nullptr);
    clock_schedule(clock_now() + static_cast<Nanos>(seconds * 1e9), press_enter, nullptr);
    const AudioOutStats before = audio_out_stats();
    const double cpu0 = process_cpu_seconds();
    const Clock::time_point start = Clock::now();
    play_animation();
    const double wall = seconds_since(start);
    const double cpu = process_cpu_seconds() - cpu0;
    const AudioOutStats after = audio_out_stats();
    ports_observe_writes(nullptr, nullptr);
    state.counters["cpu_percent"] = 100 * cpu / wall;
    state.counters["speaker_bytes_per_s"] = static_cast<double>(g_bytes_played) / wall;
    state.counters["underruns"] = static_cast<double>(after.underruns - before.underruns);
    state.counters["seconds"] = wall;
    state.counters["on_card"] = sound.card_flag;
    switch_off();
  }
}

// Samples the disk driver has written beyond the first `seen`.
std::vector<int16_t> samples_after(size_t seen) {
  std::ifstream in(disk_audio_file(), std::ios::binary);
  in.seekg(static_cast<std::streamoff>(seen * sizeof(int16_t)));
  std::vector<int16_t> out;
  int16_t v = 0;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) out.push_back(v);
  return out;
}

// Presses a key once the device has been silent a while, listens for the
// clip it starts, and after the last measurement leaves with Esc.
struct KeyListener {
  static constexpr int PRESSES = 10;
  static constexpr double QUIET_S = 0.5;  // the last clip's end fades out
  size_t seen = 0;
  bool listening = false;
  int presses = 0;
  Clock::time_point pressed, quiet_since = Clock::now();
  std::vector<double> latencies_ms;
};
KeyListener g_listener;

void listen(void*, Nanos) {
  KeyListener& l = g_listener;
  const std::vector<int16_t> fresh = samples_after(l.seen);
  l.seen += fresh.size();
  const bool sound = std::any_of(fresh.begin(), fresh.end(), [](int16_t v) { return v != 0; });
  if (l.listening) {
    if (sound) {
      l.latencies_ms.push_back(seconds_since(l.pressed) * 1000);
      l.listening = false;
      l.quiet_since = Clock::now();
    } else if (seconds_since(l.pressed) > 1.0) {
      l.listening = false;  // never heard: not counted
      l.quiet_since = Clock::now();
    }
  } else if (sound) {
    l.quiet_since = Clock::now();
  } else if (seconds_since(l.quiet_since) > KeyListener::QUIET_S) {
    if (l.presses == KeyListener::PRESSES) {
      keyboard_push(SCAN_ESC, 27);
    } else {
      ++l.presses;
      l.pressed = Clock::now();
      l.listening = true;
      keyboard_push(SCAN_X, 'x');
    }
  }
  clock_schedule(clock_now() + NS_PER_MS, listen, nullptr);
}

void BM_KeyToClipSound(benchmark::State& state) {
  for (auto _ : state) {
    boot_with_sound(true, state.range(0) != 0);
    // Each key the film waits for starts a clip of a tenth of a second.
    install_film({0, CMD_WAIT_KEY, CMD_SOUND_ONCE, 0, CMD_WAIT_SOUND}, 800);
    g_listener = KeyListener{};
    clock_schedule(clock_now() + NS_PER_MS, listen, nullptr);
    play_animation();
    const std::vector<double>& ms = g_listener.latencies_ms;
    double sum = 0;
    for (double v : ms) sum += v;
    state.counters["key_to_sound_ms"] = ms.empty() ? -1 : sum / static_cast<double>(ms.size());
    state.counters["worst_key_to_sound_ms"] =
        ms.empty() ? -1 : *std::max_element(ms.begin(), ms.end());
    state.counters["heard"] = static_cast<double>(ms.size());
    state.counters["underruns"] = static_cast<double>(audio_out_stats().underruns);
    state.counters["on_card"] = sound.card_flag;
    switch_off();
  }
}

}  // namespace

BENCHMARK(BM_FilmWithLoopingClip)
    ->ArgNames({"device", "card"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToClipSound)
    ->ArgName("card")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
