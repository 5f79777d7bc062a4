/*
 * Spawns a program in a given folder, waits for it to end, and fills a ChildRun from the wall
 * clock and the kernel's usage figures for that child.
 */
#include "bench/bench_child.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

// 2 s and 500000 µs give 2500 ms.
double ms_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}
}  // namespace

ChildRun run_child(const std::vector<std::string>& args, const std::string& folder) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  // argv points into the strings of `copy`, which must stay alive and unchanged until the spawn.
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ChildRun out;
  const auto start = Clock::now();
  pid_t pid = -1;
  // If the spawn fails, status stays -1, the same value as for a child ended by a signal.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.peak_kb = usage.ru_maxrss;
    out.cpu_ms = ms_of(usage.ru_utime) + ms_of(usage.ru_stime);
  }
  out.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return out;
}

std::string built_program(const std::string& name) {
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  // Two levels up from the running binary: /b/bench/x gives /b/name.
  return (exe.parent_path().parent_path() / name).string();
}
