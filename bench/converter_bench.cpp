// ZM-CONV on a version 2 film against cp of the same file, run after run in
// the same folder (goal: within 1.5 times cp), and the converter's peak
// memory, which must not grow with the number of screen blocks. Both are
// started as programs, so each pays its own start. ZM-CONV flushes the new
// file to the disk before the source goes, so cp followed by sync of the
// copy is measured too. Counters: zm_conv_ms, cp_ms, cp_sync_ms, ratio
// (against cp), durable_ratio (against cp and sync), peak_kb.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "tools/zmwriter/zm_writer.h"

namespace {

namespace fs = std::filesystem;

std::string film(int blocks) {
  zmw::AnimationV2 a;
  a.screen_format = 1;
  for (int b = 0; b < blocks; ++b) {
    zmw::Bytes block(64000);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + b);
    a.screens.push_back(std::move(block));
  }
  a.frames = {0, 1, 2, 3};
  return zmw::write_v2(a);
}

void ConvertAgainstCopy(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  const fs::path folder = fs::temp_directory_path() / ("zm_conv_bench_" + std::to_string(getpid()));
  fs::create_directories(folder);
  // Made in a child of its own, so the runs start from a small bench
  // process (a started program's peak counts its parent's pages before exec).
  const fs::path pristine = folder / "PRISTINE";
  const pid_t maker = fork();
  if (maker == 0) {
    const std::string bytes = film(blocks);
    std::ofstream out(pristine, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    _exit(out ? 0 : 1);
  }
  int made = -1;
  waitpid(maker, &made, 0);
  if (made != 0) state.SkipWithError("the film was not made");
  const auto file_bytes = static_cast<size_t>(fs::file_size(pristine));
  double convert_ms = 0, copy_ms = 0, sync_ms = 0;
  long peak_kb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(pristine, folder / "FILM.ZM", fs::copy_options::overwrite_existing);
    fs::remove(folder / "COPY.ZM");
    state.ResumeTiming();
    const ChildRun copy = run_child({"/bin/cp", "FILM.ZM", "COPY.ZM"}, folder.string());
    const ChildRun flush = run_child({"/bin/sync", "COPY.ZM"}, folder.string());
    const ChildRun convert = run_child(
        {built_program("zm-conv"), "--display=none", "FILM.ZM", "HIDDEN"}, folder.string());
    if (convert.status != 0 || copy.status != 0) state.SkipWithError("a run failed");
    convert_ms += convert.ms;
    copy_ms += copy.ms;
    sync_ms += flush.ms;
    peak_kb = std::max(peak_kb, convert.peak_kb);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["zm_conv_ms"] = convert_ms / n;
  state.counters["cp_ms"] = copy_ms / n;
  state.counters["cp_sync_ms"] = (copy_ms + sync_ms) / n;
  state.counters["ratio"] = copy_ms > 0 ? convert_ms / copy_ms : 0;
  state.counters["durable_ratio"] = copy_ms + sync_ms > 0 ? convert_ms / (copy_ms + sync_ms) : 0;
  state.counters["peak_kb"] = static_cast<double>(peak_kb);
  state.counters["file_mb"] = static_cast<double>(file_bytes) / 1e6;
  fs::remove_all(folder);
}
BENCHMARK(ConvertAgainstCopy)->Arg(15)->Arg(255)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
