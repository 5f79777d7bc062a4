// zm-thumbnail on a 64 MB film (1000 full-screen pictures, the most a film
// holds) against cat of the same file, run after run (goal: well under a
// second, and far less than reading the file). Both are started as
// programs, so each pays its own start. Counters: thumbnail_ms and
// thumbnail_cpu_ms (the whole process, host and processor time), cat_ms,
// cat_cpu_ms, ratio (thumbnail against cat), file_mb.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_child.h"
#include "common/format/animation_format.h"
#include "tools/zmwriter/zm_writer.h"

namespace {

namespace fs = std::filesystem;

void write_big_film(const fs::path& path) {
  zmw::AnimationV3 a;
  a.title = "The biggest film";
  for (int i = 0; i < ZM_MAX_PICTURES; ++i)
    a.pictures.push_back(zmw::pattern_picture(320, 200, static_cast<uint8_t>(i)));
  a.frames = {CMD_WAIT, 50, 999, 0, CMD_END};
  const std::string bytes = zmw::write_v3(a);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ThumbnailAgainstCat(benchmark::State& state) {
  const fs::path folder =
      fs::temp_directory_path() / ("zm_thumb_bench_" + std::to_string(getpid()));
  fs::create_directories(folder);
  write_big_film(folder / "BIG.ZM");
  const auto file_bytes = static_cast<double>(fs::file_size(folder / "BIG.ZM"));
  double thumb_ms = 0, thumb_cpu = 0, cat_ms = 0, cat_cpu = 0;
  for (auto _ : state) {
    const ChildRun cat = run_child({"/bin/cat", "BIG.ZM"}, folder.string());
    const ChildRun thumb = run_child(
        {built_program("zm-thumbnail"), "-s", "256", "BIG.ZM", "big.png"}, folder.string());
    if (cat.status != 0 || thumb.status != 0) state.SkipWithError("a run failed");
    thumb_ms += thumb.ms;
    thumb_cpu += thumb.cpu_ms;
    cat_ms += cat.ms;
    cat_cpu += cat.cpu_ms;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["thumbnail_ms"] = thumb_ms / n;
  state.counters["thumbnail_cpu_ms"] = thumb_cpu / n;
  state.counters["cat_ms"] = cat_ms / n;
  state.counters["cat_cpu_ms"] = cat_cpu / n;
  state.counters["ratio"] = cat_ms > 0 ? thumb_ms / cat_ms : 0;
  state.counters["file_mb"] = file_bytes / 1e6;
  fs::remove_all(folder);
}
BENCHMARK(ThumbnailAgainstCat)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
