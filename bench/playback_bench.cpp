// Playback speed and pacing. Figures reported as counters:
//  - the window under a display (DISPLAY, e.g. Xvfb): delay from drawing a
//    picture to its present (goal: mean < 8 ms, worst < 15 ms) and the
//    process's processor time (goal: < 2 % of a core, < 1 ms a picture);
//  - pictures/s at speed index 0, simulated and real time (goal >= 20000/s),
//    beside a bare 64000-byte copy;
//  - interval error against the nominal 100 ms at speed index 8 in real
//    time (goal: mean < 0.5 ms) and the host CPU share meanwhile (< 5 %);
//  - the platform's delay in real time: error and CPU share (it must sleep).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "platform/devices/keyboard.h"
#include "platform/host/backend.h"
#include "platform/host/boot.h"
#include "platform/host/frame_pump.h"
#include "platform/host/window_backend.h"
#include "platform/machine/clock.h"
#include "platform/machine/delay.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/drawing.h"
#include "viewer/playback/player.h"
#include "viewer/playback/timing.h"
#include "viewer/playback/vga_display.h"
#include "viewer/shell/viewer_state.h"

namespace {

using Clock = std::chrono::steady_clock;

void boot(ClockMode mode) { boot_bench_machine(mode); }

// Two full-screen pictures and the list 0, 1 played round and round.
void install_full_screen_pictures() {
  std::vector<uint8_t> pixels(FRAME_BUFFER_SIZE);
  for (uint16_t p = 0; p < 2; ++p) {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * (p + 1));
    animation.pictures.width[p] = SCREEN_WIDTH;
    animation.pictures.height[p] = SCREEN_HEIGHT;
    animation.pictures.conventional[p] = heap_alloc(FRAME_BUFFER_SIZE);
    mem_copy_in(animation.pictures.conventional[p], pixels.data(), FRAME_BUFFER_SIZE);
  }
  const uint8_t list[] = {0, 0, 1, 0};
  animation.frame_list = heap_alloc(sizeof list);
  mem_copy_in(animation.frame_list, list, sizeof list);
  animation.header.picture_count = 2;
  animation.header.frame_list_length = 2;
}

// Ends the playback with Enter once `target` pictures have been drawn: each
// full-screen picture writes the frame buffer's first line once.
constexpr uint32_t FRAME_BUFFER_LINEAR = static_cast<uint32_t>(GRAPHICS_SEGMENT) << 4;
uint32_t pictures_left = 0;
std::vector<Clock::time_point> draw_times;
void count_down(void*, uint32_t, uint32_t, Nanos) {
  if (--pictures_left == 0) keyboard_push(0x1C, 13);
}
void count_down_and_stamp(void* context, uint32_t linear, uint32_t length, Nanos at) {
  draw_times.push_back(Clock::now());
  count_down(context, linear, length, at);
}
void watch_pictures(MemoryWriteObserver observer) {
  mem_observe_writes(FRAME_BUFFER_LINEAR, SCREEN_WIDTH, observer, nullptr);
}

void play_pictures_at_fastest(benchmark::State& state, ClockMode mode) {
  boot(mode);
  install_full_screen_pictures();
  change_speed(-2);
  watch_pictures(count_down);
  constexpr uint32_t PER_RUN = 2000;
  Nanos machine_time = 0;
  for (auto _ : state) {
    pictures_left = PER_RUN;
    Nanos start = clock_now();
    benchmark::DoNotOptimize(play_animation());
    machine_time += clock_now() - start;
  }
  watch_pictures(nullptr);
  const auto pictures = static_cast<double>(state.iterations() * PER_RUN);
  state.counters["pictures/s"] = benchmark::Counter(pictures, benchmark::Counter::kIsRate);
  state.counters["pictures_per_machine_s"] =
      pictures / (static_cast<double>(machine_time) / static_cast<double>(NS_PER_S));
}

void BM_PicturesSimulatedTime(benchmark::State& state) {
  play_pictures_at_fastest(state, ClockMode::SIMULATED);
}
void BM_PicturesRealTime(benchmark::State& state) {
  play_pictures_at_fastest(state, ClockMode::REAL);
}

void BM_BareScreenCopy(benchmark::State& state) {
  std::vector<uint8_t> from(FRAME_BUFFER_SIZE, 7), to(FRAME_BUFFER_SIZE);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), FRAME_BUFFER_SIZE);
    benchmark::ClobberMemory();
  }
  state.counters["copies/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PacingAtDefaultSpeed(benchmark::State& state) {
  boot(ClockMode::REAL);
  install_full_screen_pictures();
  constexpr uint32_t PICTURES = 31;
  double mean_ms = 0, worst_ms = 0, cpu_share = 0;
  for (auto _ : state) {
    draw_times.clear();
    draw_times.reserve(PICTURES);
    pictures_left = PICTURES;
    watch_pictures(count_down_and_stamp);
    double cpu0 = process_cpu_seconds();
    Clock::time_point wall0 = Clock::now();
    play_animation();
    double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    cpu_share = (process_cpu_seconds() - cpu0) / wall;
    watch_pictures(nullptr);
    double sum = 0;
    worst_ms = 0;
    for (size_t i = 1; i < draw_times.size(); ++i) {
      double interval =
          std::chrono::duration<double, std::milli>(draw_times[i] - draw_times[i - 1]).count();
      double error = std::fabs(interval - SPEED_TABLE[DEFAULT_SPEED_INDEX]);
      sum += error;
      worst_ms = std::max(worst_ms, error);
    }
    mean_ms = sum / static_cast<double>(draw_times.size() - 1);
  }
  state.counters["mean_error_ms"] = mean_ms;
  state.counters["worst_error_ms"] = worst_ms;
  state.counters["cpu_percent"] = 100 * cpu_share;
}

// What reaches the screen: the window (on whatever display DISPLAY names,
// e.g. Xvfb) plays 300 pictures at the default speed after the start-up
// calibration; each picture's delay from its drawing to the window's
// present, and the host processor time of the whole process meanwhile.
std::vector<Clock::time_point> present_times;
void note_present(void*) { present_times.push_back(Clock::now()); }
// How long each pump that presented took: the share of the delay that is
// the window's own work, not the wait for the frame.
std::vector<double> show_ms;
void pump_window(void* backend) {
  size_t presents = present_times.size();
  Clock::time_point start = Clock::now();
  static_cast<DisplayBackend*>(backend)->pump();
  if (present_times.size() != presents)
    show_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}
bool window_shows_nothing_new(void* backend) {
  return static_cast<DisplayBackend*>(backend)->nothing_to_show();
}
bool window_waits(void* backend, int64_t until_ns) {
  return static_cast<DisplayBackend*>(backend)->wait_for_input(until_ns);
}
// As the program's entry starts the pump for a backend that waits for input.
void start_window_pump(DisplayBackend* window) {
  frame_pump_start(pump_window, window, FramePumpIdle{window_shows_nothing_new, window_waits});
}

void BM_WindowDrawToPresent(benchmark::State& state) {
  boot(ClockMode::REAL);
  // A first start's window, whatever an earlier run remembered.
  const std::string settings = "/tmp/zm_bench_window_" + std::to_string(getpid());
  setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
  std::string error;
  std::unique_ptr<DisplayBackend> window =
      make_window_backend("zm_bench", ScaleMethod::SHARP, &error);
  if (window == nullptr) {
    state.SkipWithError(("no window: " + error).c_str());
    return;
  }
  calibrate_delay();
  set_mode_13h();
  install_full_screen_pictures();
  constexpr uint32_t PICTURES = 300;
  std::vector<double> delays_ms;
  double cpu_share = 0, cpu_ms_per_picture = 0;
  for (auto _ : state) {
    draw_times.clear();
    present_times.clear();
    show_ms.clear();
    pictures_left = PICTURES;
    window_observe_presents(note_present, nullptr);
    start_window_pump(window.get());
    watch_pictures(count_down_and_stamp);
    double cpu0 = process_cpu_seconds();
    Clock::time_point wall0 = Clock::now();
    play_animation();
    double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    double cpu = process_cpu_seconds() - cpu0;
    cpu_share = cpu / wall;
    cpu_ms_per_picture = 1000 * cpu / PICTURES;
    watch_pictures(nullptr);
    // The last picture's present comes a frame after the film ends.
    delay(50);
    frame_pump_stop();
    window_observe_presents(nullptr, nullptr);
    for (Clock::time_point drawn : draw_times) {
      auto shown = std::lower_bound(present_times.begin(), present_times.end(), drawn);
      if (shown == present_times.end()) continue;
      delays_ms.push_back(std::chrono::duration<double, std::milli>(*shown - drawn).count());
    }
  }
  // Which way the window drew, while it still knows.
  const std::string path = window_present_path();
  window->shutdown();
  std::filesystem::remove_all(settings);
  double sum = 0, worst = 0;
  for (double d : delays_ms) {
    sum += d;
    worst = std::max(worst, d);
  }
  std::vector<double> sorted = delays_ms;
  std::sort(sorted.begin(), sorted.end());
  state.counters["pictures_shown"] = static_cast<double>(delays_ms.size());
  state.counters["mean_delay_ms"] =
      delays_ms.empty() ? 0 : sum / static_cast<double>(delays_ms.size());
  state.counters["median_delay_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  state.counters["worst_delay_ms"] = worst;
  state.counters["cpu_percent"] = 100 * cpu_share;
  state.counters["cpu_ms_per_picture"] = cpu_ms_per_picture;
  double show_sum = 0;
  for (double d : show_ms) show_sum += d;
  state.counters["mean_show_ms"] =
      show_ms.empty() ? 0 : show_sum / static_cast<double>(show_ms.size());
  state.SetLabel(path);
}

void BM_RealTimeDelay(benchmark::State& state) {
  boot(ClockMode::REAL);
  const auto ms = static_cast<uint16_t>(state.range(0));
  double sum = 0, worst = 0, cpu = 0, wall_total = 0;
  for (auto _ : state) {
    double cpu0 = process_cpu_seconds();
    Clock::time_point t0 = Clock::now();
    delay(ms);
    double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    cpu += process_cpu_seconds() - cpu0;
    wall_total += wall / 1000;
    double error = std::fabs(wall - ms);
    sum += error;
    worst = std::max(worst, error);
  }
  state.counters["mean_error_ms"] = sum / static_cast<double>(state.iterations());
  state.counters["worst_error_ms"] = worst;
  state.counters["cpu_percent"] = 100 * cpu / wall_total;
}

}  // namespace

BENCHMARK(BM_PicturesSimulatedTime)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturesRealTime)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareScreenCopy);
BENCHMARK(BM_PacingAtDefaultSpeed)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowDrawToPresent)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealTimeDelay)
    ->Arg(1)
    ->Arg(5)
    ->Arg(15)
    ->Arg(100)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
