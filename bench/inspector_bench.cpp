// zm-info --json over a folder of 10 000 and of 100 000 films, against
// zm-info's text form over the same films in the same run (goal: under
// 20 MB at its peak for 100 000 films). The films are hard links to four
// small ones: a film with a clip, a damaged one, one with a warning and a
// version 2 film. Both are started as programs, their output dropped, under
// GNU time for their peak memory: a program spawned from this one would
// count this one's memory as its own until it starts. Counters:
// json_peak_mb and text_peak_mb (peak resident memory), json_ms and
// text_ms, films.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "common/format/animation_format.h"
#include "tools/zmwriter/zm_writer.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> source_films() {
  zmw::AnimationV3 a;
  a.title = "INSPECTED";
  a.pictures = {zmw::pattern_picture(64, 40), zmw::solid_picture(32, 20, 9)};
  a.clips = {
      {zmw::VoiceClipBuilder().voice(131, 0, zmw::square_wave(2000, 8)).end().bytes(), 0, {}}};
  a.frames = {0, CMD_SOUND_ONCE, 0, CMD_WAIT, 20, 1, CMD_TEXT, 'H', 'I', 0, CMD_END};
  const std::string good = zmw::write_v3(a);
  // A clip the film lacks. (Not a chain to a film not there: that warning
  // reads the folder again for each film.)
  a.frames = {0, CMD_SOUND_ONCE, 5, CMD_END};
  const std::string warned = zmw::write_v3(a);
  zmw::AnimationV2 old;
  old.title = "OLD";
  old.screens = {zmw::Bytes(64000, 5)};
  old.frames = {15, 0, CMD_END};
  return {good, good.substr(0, good.size() / 2), warned, zmw::write_v2(old)};
}

void InspectorJsonAgainstText(benchmark::State& state) {
  const auto films = static_cast<int>(state.range(0));
  const fs::path folder = fs::temp_directory_path() / ("zm_info_bench_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::vector<std::string> sources = source_films();
  for (size_t i = 0; i < sources.size(); ++i) {
    std::ofstream out(folder / ("SOURCE" + std::to_string(i)), std::ios::binary);
    out.write(sources[i].data(), static_cast<std::streamsize>(sources[i].size()));
  }
  const std::string peak_file = (folder / "peak_kb").string();
  std::vector<std::string> text = {"/usr/bin/time",         "-f", "%M", "-o", peak_file,
                                   built_program("zm-info")};
  for (int i = 0; i < films; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%06d.ZM", i);
    fs::create_hard_link(folder / ("SOURCE" + std::to_string(i % sources.size())), folder / name);
    text.emplace_back(name);
  }
  std::vector<std::string> json = text;
  json.insert(json.begin() + 6, "--json");
  // Its last line: time says first when a program exited with a status.
  auto peak_mb = [&peak_file] {
    std::ifstream in(peak_file);
    std::string line, last;
    while (std::getline(in, line))
      if (!line.empty()) last = line;
    return std::strtod(last.c_str(), nullptr) * 1024 / 1e6;
  };
  double json_ms = 0, text_ms = 0, json_peak = 0, text_peak = 0;
  for (auto _ : state) {
    const ChildRun as_json = run_child(json, folder.string());
    json_peak = std::max(json_peak, peak_mb());
    const ChildRun as_text = run_child(text, folder.string());
    text_peak = std::max(text_peak, peak_mb());
    // Damaged films among them: status 1 is the answer expected.
    if (as_json.status != 1 || as_text.status != 1) state.SkipWithError("a run failed");
    json_ms += as_json.ms;
    text_ms += as_text.ms;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["json_peak_mb"] = json_peak;
  state.counters["text_peak_mb"] = text_peak;
  state.counters["json_ms"] = json_ms / n;
  state.counters["text_ms"] = text_ms / n;
  state.counters["films"] = films;
  fs::remove_all(folder);
}
BENCHMARK(InspectorJsonAgainstText)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
