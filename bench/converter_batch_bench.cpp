// ZM-CONV over a whole folder of small version 2 films, 1 000 and then
// 10 000 of them, each batch started as the user starts it: a batch should
// take time in proportion to its films (goal: 10 000 within 12 times 1 000).
// Counters: small_s and large_s (the two batches), ratio (large over small).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_child.h"
#include "tools/zmwriter/zm_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int SMALL_BATCH = 1000, LARGE_BATCH = 10000;

std::string small_film() {
  zmw::AnimationV2 a;
  a.screen_format = 0;
  a.screens.push_back(zmw::Bytes(64000, 7));
  a.frames = {0, 0xFFFC};
  return zmw::write_v2(a);
}

// Host names as a collection copied from a DOS disk has them, lower case.
bool fill_folder(const fs::path& folder, int films, const std::string& bytes) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int i = 0; i < films; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05d.zm", i);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return true;
}

double batch_seconds(const fs::path& folder, int films, const std::string& bytes,
                     benchmark::State& state) {
  if (!fill_folder(folder, films, bytes)) state.SkipWithError("the films were not made");
  const ChildRun run =
      run_child({built_program("zm-conv"), "--display=none", "*.ZM", "HIDDEN"}, folder.string());
  if (run.status != 0) state.SkipWithError("the batch failed");
  return run.ms / 1000.0;
}

void BatchOverAFolder(benchmark::State& state) {
  const fs::path folder =
      fs::temp_directory_path() / ("zm_conv_batch_bench_" + std::to_string(getpid()));
  const std::string bytes = small_film();
  double small_s = 0, large_s = 0;
  for (auto _ : state) {
    small_s += batch_seconds(folder, SMALL_BATCH, bytes, state);
    large_s += batch_seconds(folder, LARGE_BATCH, bytes, state);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["small_s"] = small_s / n;
  state.counters["large_s"] = large_s / n;
  state.counters["ratio"] = small_s > 0 ? large_s / small_s : 0;
  fs::remove_all(folder);
}
BENCHMARK(BatchOverAFolder)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
