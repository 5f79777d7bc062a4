// Sound through the PC speaker in real time. Figures reported as counters:
//  - the host CPU share while a film plays a looping clip of 8000 bytes a
//    second on the speaker at the default speed (goal: under 3 % of a core),
//    and the speaker ticks handled meanwhile, against the clip's rate.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "common/format/animation_format.h"
#include "platform/devices/keyboard.h"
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

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t RATE_8000 = 131;
constexpr uint32_t CLIP_BYTES = 8000;

void boot_real_time() {
  MachineConfig machine;
  machine.clock = ClockMode::REAL;
  DosConfig dos;
  dos.drives.push_back({'C', "/tmp"});
  dos.current_host_dir = "/tmp";
  dos.program_host_dir = "/tmp";
  dos.config_host_dir = "/tmp";
  boot_platform(machine, dos);
  keyboard_set_exhausted_query([] { return false; });
  reset_viewer_state();
}

FarPtr block_of(const std::vector<uint8_t>& bytes) {
  FarPtr block = heap_alloc(static_cast<uint32_t>(bytes.size()));
  mem_copy_in(block, bytes.data(), static_cast<uint32_t>(bytes.size()));
  return block;
}

// Two full-screen pictures shown in turn while clip 0 loops.
void install_film_with_looping_clip() {
  std::vector<uint8_t> pixels(FRAME_BUFFER_SIZE);
  for (uint16_t p = 0; p < 2; ++p) {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * (p + 1));
    animation.pictures.width[p] = SCREEN_WIDTH;
    animation.pictures.height[p] = SCREEN_HEIGHT;
    animation.pictures.conventional[p] = block_of(pixels);
  }
  const uint16_t frames[] = {CMD_SOUND_LOOP, 0, 0, 1};
  std::vector<uint8_t> list;
  for (uint16_t w : frames) {
    list.push_back(static_cast<uint8_t>(w));
    list.push_back(static_cast<uint8_t>(w >> 8));
  }
  animation.frame_list = block_of(list);
  animation.header.picture_count = 2;
  animation.header.frame_list_length = static_cast<uint16_t>(std::size(frames));
  animation.header.sound_count = 1;
  const zmw::Bytes clip =
      zmw::VoiceClipBuilder().voice(RATE_8000, 0, zmw::square_wave(CLIP_BYTES, 18)).end().bytes();
  animation.clip_table[0] = block_of(clip);
  animation.clip_length[0] = static_cast<uint32_t>(clip.size());
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The speaker handler writes the port once a byte while it is heard.
uint64_t g_bytes_played = 0;
void count_bytes(void*, uint16_t port, uint8_t, Nanos) {
  if (port == SPEAKER_PORT) ++g_bytes_played;
}

void press_enter(void*, Nanos) { keyboard_push(0x1C, 13); }

void BM_SpeakerClipCpuShare(benchmark::State& state) {
  const auto seconds = static_cast<Nanos>(state.range(0));
  double cpu_share = 0;
  double bytes_per_second = 0;
  for (auto _ : state) {
    boot_real_time();
    start_sound();
    install_film_with_looping_clip();
    g_bytes_played = 0;
    ports_observe_writes(count_bytes, nullptr);
    clock_schedule(clock_now() + seconds * NS_PER_S, press_enter, nullptr);
    const double cpu0 = cpu_seconds();
    const Clock::time_point wall0 = Clock::now();
    play_animation();
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    cpu_share = (cpu_seconds() - cpu0) / wall;
    bytes_per_second = static_cast<double>(g_bytes_played) / wall;
    ports_observe_writes(nullptr, nullptr);
    stop_sound();
  }
  state.counters["cpu_percent"] = 100 * cpu_share;
  state.counters["speaker_bytes_per_s"] = bytes_per_second;
}

}  // namespace

BENCHMARK(BM_SpeakerClipCpuShare)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond);
