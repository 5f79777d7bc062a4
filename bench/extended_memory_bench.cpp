// Extended memory. Figures reported as counters:
//  - the load of a 1000-picture film of full screens (64 MB) from a file in
//    the page cache, against `cat FILE > /dev/null` in the same run
//    (goal: load_ms / cat_ms <= 1.3);
//  - pictures/s at speed index 0 drawn from extended memory (one move out
//    of its block each) and from conventional memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "common/format/animation_format.h"
#include "platform/devices/keyboard.h"
#include "platform/dos/dos.h"
#include "platform/host/boot.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "tools/zmwriter/zm_writer.h"
#include "viewer/anim/extended_memory.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/drawing.h"
#include "viewer/playback/player.h"
#include "viewer/playback/timing.h"
#include "viewer/shell/viewer_state.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int FILM_PICTURES = 1000;

void boot_with_xms(const std::string& folder) {
  boot_bench_machine(ClockMode::SIMULATED, folder);
  animation.xms_present = xms_detect();
}

// The film, written once a run into a folder of its own.
const std::string& film_folder() {
  static const std::string folder = [] {
    std::string pattern = (fs::temp_directory_path() / "zmbenchXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    zmw::AnimationV3 a;
    a.title = "Thousand";
    for (int i = 0; i < FILM_PICTURES; ++i)
      a.pictures.push_back(zmw::pattern_picture(320, 200, static_cast<uint8_t>(i)));
    a.frames = {0, CMD_END};
    const std::string image = zmw::write_v3(a);
    std::ofstream(fs::path(pattern) / "FILM.ZM", std::ios::binary)
        .write(image.data(), static_cast<std::streamsize>(image.size()));
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(film_folder(), ignored);
    });
    return pattern;
  }();
  return folder;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double cat_seconds(const std::string& path) {
  const std::string command = "cat '" + path + "' > /dev/null";
  const Clock::time_point start = Clock::now();
  if (std::system(command.c_str()) != 0) std::abort();
  return seconds_since(start);
}

// The file read through DOS in the loader's pieces and nothing else: what
// the platform's reads cost before any picture is stored.
double dos_read_seconds() {
  uint16_t handle = 0;
  if (dos_open("FILM.ZM", DOS_OPEN_READ, handle) != DOS_OK) std::abort();
  const FarPtr buffer = heap_alloc(TRANSFER_BUFFER_SIZE);
  const Clock::time_point start = Clock::now();
  uint16_t done = 0;
  do {
    if (dos_read(handle, buffer, TRANSFER_BUFFER_SIZE, done) != DOS_OK) std::abort();
  } while (done > 0);
  const double seconds = seconds_since(start);
  dos_close(handle);
  heap_free(buffer);
  return seconds;
}

void BM_LoadThousandPicturesAgainstCat(benchmark::State& state) {
  const std::string folder = film_folder();
  const std::string path = (fs::path(folder) / "FILM.ZM").string();
  cat_seconds(path);  // into the page cache
  double best_load = 1e9, best_cat = 1e9, best_read = 1e9, first_load = 0;
  for (auto _ : state) {
    boot_with_xms(folder);
    const Clock::time_point start = Clock::now();
    const LoadStatus status = load_animation("FILM.ZM");
    const double load = seconds_since(start);
    if (first_load == 0) first_load = load;
    best_load = std::min(best_load, load);
    if (status != LOAD_OK || animation.pictures.xms_handle[FILM_PICTURES - 1] == 0) {
      state.SkipWithError("the film did not load into extended memory");
      break;
    }
    release_animation();
    best_read = std::min(best_read, dos_read_seconds());
    best_cat = std::min(best_cat, cat_seconds(path));
  }
  state.counters["load_ms"] = best_load * 1000;
  // The first load also takes the host's pages for extended memory.
  state.counters["first_load_ms"] = first_load * 1000;
  state.counters["dos_reads_ms"] = best_read * 1000;
  state.counters["cat_ms"] = best_cat * 1000;
  state.counters["load_per_cat"] = best_load / best_cat;
}

// Two full-screen pictures, in extended or conventional memory, and the
// list 0, 1 played round and round.
void install_pictures(bool extended) {
  animation.transfer_buffer = heap_alloc(TRANSFER_BUFFER_SIZE);
  std::vector<uint8_t> pixels(FRAME_BUFFER_SIZE);
  for (uint16_t p = 0; p < 2; ++p) {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * (p + 1));
    animation.pictures.width[p] = SCREEN_WIDTH;
    animation.pictures.height[p] = SCREEN_HEIGHT;
    FarPtr block = heap_alloc(FRAME_BUFFER_SIZE);
    mem_copy_in(block, pixels.data(), FRAME_BUFFER_SIZE);
    if (extended) {
      const uint16_t handle = xms_alloc((FRAME_BUFFER_SIZE + BYTES_PER_KB - 1) / BYTES_PER_KB);
      xms_store(FRAME_BUFFER_SIZE, block, handle);
      heap_free(block);
      animation.pictures.xms_handle[p] = handle;
    } else {
      animation.pictures.conventional[p] = block;
    }
  }
  const uint8_t list[] = {0, 0, 1, 0};
  animation.frame_list = heap_alloc(sizeof list);
  mem_copy_in(animation.frame_list, list, sizeof list);
  animation.header.picture_count = 2;
  animation.header.frame_list_length = 2;
}

// Ends the playback with Enter once enough full-screen pictures have been
// drawn: each writes the frame buffer's first line once.
uint32_t pictures_left = 0;
void count_down(void*, uint32_t, uint32_t, Nanos) {
  if (--pictures_left == 0) keyboard_push(0x1C, 13);
}

void play_at_fastest(benchmark::State& state, bool extended) {
  boot_with_xms(fs::temp_directory_path().string());
  install_pictures(extended);
  change_speed(SPEED_TO_FASTEST);
  mem_observe_writes(static_cast<uint32_t>(GRAPHICS_SEGMENT) << 4, SCREEN_WIDTH, count_down,
                     nullptr);
  constexpr uint32_t PER_RUN = 2000;
  for (auto _ : state) {
    pictures_left = PER_RUN;
    benchmark::DoNotOptimize(play_animation());
  }
  mem_observe_writes(0, 0, nullptr, nullptr);
  release_animation();
  state.counters["pictures/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * PER_RUN), benchmark::Counter::kIsRate);
}

void BM_PicturesFromExtendedMemory(benchmark::State& state) { play_at_fastest(state, true); }
void BM_PicturesFromConventionalMemory(benchmark::State& state) { play_at_fastest(state, false); }

}  // namespace

BENCHMARK(BM_LoadThousandPicturesAgainstCat)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturesFromExtendedMemory)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturesFromConventionalMemory)->UseRealTime()->Unit(benchmark::kMillisecond);
