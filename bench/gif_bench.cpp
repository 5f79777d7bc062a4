// zm-export's GIF of the demo's TUNNEL against the lossless GIFs that
// ImageMagick (-layers Optimize) and ffmpeg (one palette of the film's
// colours, no dithering) make of the same frames, in the same run (goal:
// within 1.1 x the smaller of the two). Every GIF is decoded by ImageMagick
// and compared with ours, so a peer that lost a colour is seen. Counters:
// ours_mb, imagemagick_mb, ffmpeg_mb, ratio (ours against the smaller
// peer), peers_lossless (1 when both peers show exactly our frames),
// export_cpu_ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/bench_child.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* IMAGEMAGICK = "/usr/bin/convert";
constexpr const char* FFMPEG = "/usr/bin/ffmpeg";

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every frame of `gif` as shown, one after the other, as raw RGB.
std::string decoded(const fs::path& gif, const fs::path& folder) {
  const fs::path raw = folder / "frames.rgb";
  run_child({IMAGEMAGICK, gif.string(), "-coalesce", "rgb:" + raw.string()}, folder.string());
  std::string frames = file_text(raw);
  fs::remove(raw);
  return frames;
}

double megabytes(const fs::path& path) {
  std::error_code failed;
  const auto size = fs::file_size(path, failed);
  return failed ? 0 : static_cast<double>(size) / 1e6;
}

void GifAgainstImageMagickAndFfmpeg(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("zm_gif_bench_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string dir = folder.string();
  if (run_child({built_program("tools/zm_make_demo"), dir}, dir).status != 0)
    state.SkipWithError("the demo was not made");
  double export_cpu = 0;
  for (auto _ : state) {
    const ChildRun ours =
        run_child({built_program("zm-export"), "--no-progress", "TUNNEL.ZM", "ours.gif"}, dir);
    if (ours.status != 0) state.SkipWithError("the export failed");
    export_cpu += ours.cpu_ms;
  }
  const ChildRun im =
      run_child({IMAGEMAGICK, "ours.gif", "-coalesce", "-layers", "Optimize", "im.gif"}, dir);
  const ChildRun ff = run_child({FFMPEG, "-y", "-v", "error", "-i", "ours.gif", "-lavfi",
                                 "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]"
                                 "paletteuse=dither=none",
                                 "-fps_mode", "passthrough", "ff.gif"},
                                dir);
  if (im.status != 0 || ff.status != 0) state.SkipWithError("a peer failed");
  const std::string frames = decoded(folder / "ours.gif", folder);
  const bool lossless = !frames.empty() && decoded(folder / "im.gif", folder) == frames &&
                        decoded(folder / "ff.gif", folder) == frames;
  const double ours_mb = megabytes(folder / "ours.gif");
  const double im_mb = megabytes(folder / "im.gif"), ff_mb = megabytes(folder / "ff.gif");
  const double smaller = std::min(im_mb, ff_mb);
  state.counters["ours_mb"] = ours_mb;
  state.counters["imagemagick_mb"] = im_mb;
  state.counters["ffmpeg_mb"] = ff_mb;
  state.counters["ratio"] = smaller > 0 ? ours_mb / smaller : 0;
  state.counters["peers_lossless"] = lossless ? 1 : 0;
  state.counters["export_cpu_ms"] = export_cpu / static_cast<double>(state.iterations());
  fs::remove_all(folder);
}
BENCHMARK(GifAgainstImageMagickAndFfmpeg)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
