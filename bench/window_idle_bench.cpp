// The viewer as a user starts it, in a window (on whatever display DISPLAY
// names, e.g. Xvfb), waiting at the browser: the processor time of the
// whole process, all its threads, over ten seconds once it has started
// (goal: under 0.2 % of a core), and how often it woke meanwhile.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr auto SETTLE = std::chrono::seconds(4);  // start-up and calibration
constexpr auto MEASURED = std::chrono::seconds(10);

struct TaskTimes {
  double cpu_ns = 0;
  double wakes = 0;  // times a thread gave up or was taken off a processor
};

// The process's processor time from its CPU-time clock (the scheduler's
// statistics in /proc read zero where the kernel keeps none), and the
// context switches of its threads.
TaskTimes task_times(pid_t pid) {
  TaskTimes t;
  clockid_t clock;
  timespec cpu{};
  if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &cpu) == 0)
    t.cpu_ns = static_cast<double>(cpu.tv_sec) * 1e9 + static_cast<double>(cpu.tv_nsec);
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        t.wakes += std::stod(line.substr(line.find(':') + 1));
    }
  }
  return t;
}

std::string viewer_path() {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "zmview").string();
}

void BM_WindowIdleAtBrowser(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  const fs::path folder = fs::temp_directory_path() / ("zm_idle_bench_" + std::to_string(getpid()));
  fs::create_directories(folder / "cfg");
  // A first start, whatever an earlier run remembered.
  setenv("XDG_CONFIG_HOME", (folder / "cfg").c_str(), 1);
  double percent = 0, wakes_per_s = 0;
  for (auto _ : state) {
    std::vector<std::string> args = {viewer_path(), "--display=window", "--audio=none",
                                     folder.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      state.SkipWithError("zmview did not start");
      break;
    }
    std::this_thread::sleep_for(SETTLE);
    TaskTimes before = task_times(pid);
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(MEASURED);
    TaskTimes after = task_times(pid);
    double wall_ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    percent = 100 * (after.cpu_ns - before.cpu_ns) / wall_ns;
    wakes_per_s = (after.wakes - before.wakes) / (wall_ns / 1e9);
  }
  state.counters["cpu_percent"] = percent;
  state.counters["wakes_per_s"] = wakes_per_s;
  fs::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_WindowIdleAtBrowser)->Iterations(1)->Unit(benchmark::kMillisecond);
