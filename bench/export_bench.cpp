// zm-export of a 60-second film of full-screen pictures with a sound clip
// to MP4 at 1600 x 1200, its encoder on one thread, as the program a user
// runs (its whole processor time, start-up included), against the ffmpeg
// program encoding the same pictures (PNG files zm-export writes first) and
// the same sound with the same codec settings, in the same run. Goal: the
// export at least ten times faster than the film plays. Counters:
// film_s (the video's length), export_cpu_s, ffmpeg_cpu_s, speed (film
// seconds per export second), ffmpeg_speed, frames. Then the slower outputs
// on their own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tools/zmwriter/zm_writer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int PICTURES = 24;
constexpr uint16_t REPEATS = 24;  // 25 passes of 24 pictures at 10 a second

struct ChildRun {
  double cpu_s = 0;
  int status = -1;
};

ChildRun run(const std::vector<std::string>& args, const std::string& out_path = "/dev/null") {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  ChildRun out;
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  posix_spawn_file_actions_destroy(&actions);
  return out;
}

std::string program(const std::string& name) {
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  return (exe.parent_path().parent_path() / name).string();
}

std::string film() {
  zmw::AnimationV3 a;
  a.title = "BENCH";
  for (int i = 0; i < PICTURES; ++i)
    a.pictures.push_back(zmw::pattern_picture(320, 200, static_cast<uint8_t>(i * 11)));
  zmw::VoiceClipBuilder clip;
  clip.voice(156, 0, zmw::square_wave(20000, 50)).end();
  zmw::Clip sound;
  sound.data = clip.bytes();
  a.clips = {sound};
  a.frames = {CMD_SOUND_LOOP, 0, CMD_LOOP_START, REPEATS};
  for (uint16_t i = 0; i < PICTURES; ++i) a.frames.push_back(i);
  a.frames.push_back(CMD_LOOP_END);
  a.frames.push_back(CMD_END);
  return zmw::write_v3(a);
}

double read_number(const std::string& path) {
  std::ifstream in(path);
  double v = 0;
  in >> v;
  return v;
}

void ExportAgainstFfmpeg(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("zm_export_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    std::ofstream out(dir / "FILM.ZM", std::ios::binary);
    const std::string bytes = film();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string f = (dir / "FILM.ZM").string();
  // What ffmpeg is given: the pictures at full size and the sound.
  ChildRun frames = run({program("zm-export"), "--no-progress", "--frames", "--size=1600x1200", f,
                         (dir / "p.png").string()});
  ChildRun wav = run({program("zm-export"), "--no-progress", f, (dir / "s.wav").string()});
  if (frames.status != 0 || wav.status != 0) state.SkipWithError("the inputs were not made");
  int count = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("p-", 0) == 0) ++count;
  double export_cpu = 0, ffmpeg_cpu = 0, film_s = 0;
  for (auto _ : state) {
    ChildRun ours =
        run({program("zm-export"), "--no-progress", "--threads=1", f, (dir / "out.mp4").string()});
    run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
         (dir / "out.mp4").string()},
        (dir / "duration.txt").string());
    film_s = read_number((dir / "duration.txt").string());
    std::ostringstream rate;
    rate << count << "/" << film_s;
    ChildRun theirs = run({"ffmpeg",
                           "-y",
                           "-v",
                           "error",
                           "-framerate",
                           rate.str(),
                           "-i",
                           (dir / "p-%04d.png").string(),
                           "-i",
                           (dir / "s.wav").string(),
                           "-c:v",
                           "libx264",
                           "-preset",
                           "superfast",
                           "-crf",
                           "18",
                           "-pix_fmt",
                           "yuv420p",
                           "-threads",
                           "1",
                           "-c:a",
                           "aac",
                           "-b:a",
                           "128k",
                           (dir / "ffmpeg.mp4").string()});
    if (ours.status != 0 || theirs.status != 0) state.SkipWithError("an encoding failed");
    export_cpu += ours.cpu_s;
    ffmpeg_cpu += theirs.cpu_s;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["film_s"] = film_s;
  state.counters["frames"] = count;
  state.counters["export_cpu_s"] = export_cpu / n;
  state.counters["ffmpeg_cpu_s"] = ffmpeg_cpu / n;
  state.counters["speed"] = export_cpu > 0 ? film_s * n / export_cpu : 0;
  state.counters["ffmpeg_speed"] = ffmpeg_cpu > 0 ? film_s * n / ffmpeg_cpu : 0;
  fs::remove_all(dir);
}
BENCHMARK(ExportAgainstFfmpeg)->Unit(benchmark::kSecond)->Iterations(1);

// The same film to each of the slower outputs, its encoder on one thread:
// WebM (goal: faster than the film plays) and the lossless ones at their
// default size. Counters: speed (film seconds per export second), size_mb.
void ExportFormats(benchmark::State& state) {
  static const struct {
    const char* out;
    bool lossless;
  } FORMATS[] = {{"out.mp4", false}, {"out.webm", false}, {"out.mkv", true}, {"out.mp4", true}};
  const auto& format = FORMATS[state.range(0)];
  state.SetLabel(std::string(format.out) + (format.lossless ? " lossless" : ""));
  const fs::path dir =
      fs::temp_directory_path() / ("zm_export_formats_" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    std::ofstream out(dir / "FILM.ZM", std::ios::binary);
    const std::string bytes = film();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string f = (dir / "FILM.ZM").string(), out = (dir / format.out).string();
  std::vector<std::string> args = {program("zm-export"), "--no-progress", "--threads=1"};
  if (format.lossless) args.push_back("--lossless");
  args.insert(args.end(), {f, out});
  double cpu = 0, film_s = 0;
  for (auto _ : state) {
    ChildRun ours = run(args);
    if (ours.status != 0) state.SkipWithError("the export failed");
    cpu += ours.cpu_s;
  }
  run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", out},
      (dir / "duration.txt").string());
  film_s = read_number((dir / "duration.txt").string());
  const double n = static_cast<double>(state.iterations());
  state.counters["speed"] = cpu > 0 ? film_s * n / cpu : 0;
  state.counters["size_mb"] = static_cast<double>(fs::file_size(out)) / 1e6;
  fs::remove_all(dir);
}
BENCHMARK(ExportFormats)->DenseRange(0, 3)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
