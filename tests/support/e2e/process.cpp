/*
 * Starts programs and forked copies of the test process, and collects their output and exit status
 * under a time limit. run_program() spawns, while run_in_child() and run_forked() fork; all three
 * then hand the pid and the read ends of their pipes to collect(), which drains the pipes, reaps
 * the child and kills it when time is up. BackgroundProcess sends output to files instead and
 * keeps just the pid, which is positive exactly as long as there is a child left to reap.
 */
#include "tests/support/e2e/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The same 20 ms twice, as a duration for sleep_for() and as the int poll() takes; change both
// together.
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(20);
constexpr int POLL_INTERVAL_MS = 20;
constexpr size_t READ_CHUNK = 4096;
constexpr double STOP_GRACE_SECONDS = 5;
// The status a forked child reports when it could not set itself up.
constexpr int CHILD_SETUP_FAILED = 126;
constexpr int SIGNAL_STATUS_BASE = 128;

// Folds both ways of ending into one number that is never negative: exit code 3 gives 3, death by
// SIGKILL (9) gives 137. That leaves -1 free to mean "no status".
int exit_status(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                : SIGNAL_STATUS_BASE + WTERMSIG(wait_status);
}

std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const std::string& entry : extra) {
    // The name keeps its '=', so "HOME=/x" replaces "HOME=..." but leaves "HOMEPAGE=..." alone.
    // Entries must therefore have the form NAME=value.
    std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(environment, [&](const std::string& have) { return have.rfind(name, 0) == 0; });
    environment.push_back(entry);
  }
  return environment;
}

// The result points into `strings`, which must stay alive and unchanged until the spawn is done.
// The closing null is how exec finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Appends what `fd` has now, up to `limit` kept; false once it is at its end.
bool read_available(int fd, std::string& into) {
  char chunk[READ_CHUNK];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      // Output past the cap is still read and thrown away, so a talkative child does not block on
      // a full pipe. The inner min() keeps the unsigned subtraction from wrapping.
      size_t room = MAX_CAPTURE_BYTES - std::min(MAX_CAPTURE_BYTES, into.size());
      into.append(chunk, std::min(room, static_cast<size_t>(n)));
      continue;
    }
    // Nothing to read right now keeps the pipe open; end of file or any other error makes
    // collect() close it.
    return n < 0 && (errno == EAGAIN || errno == EINTR);
  }
}

// Reads the child's two pipes until it ends or the time is up; then kills
// its process group. What the child wrote before it ended is all read, but
// a grandchild that keeps the pipes open is not waited for.
RunResult collect(pid_t pid, int out_fd, int err_fd, double seconds) {
  RunResult result;
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  int fds[2] = {out_fd, err_fd};
  std::string* into[2] = {&result.out, &result.err};
  // read_available() reads until the pipe is empty, which would block here without O_NONBLOCK.
  for (int fd : fds) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  bool ended = false;
  int wait_status = 0;
  while (!ended) {
    pollfd polled[2];
    nfds_t count = 0;
    for (int fd : fds) {
      if (fd >= 0) polled[count++] = {fd, POLLIN, 0};
    }
    if (count > 0) poll(polled, count, POLL_INTERVAL_MS);
    // The child is checked before the pipes are read: when it is found ended, everything it wrote
    // is already in them, and the reads below pick it up before the loop stops. The other way
    // round, output written between the read and the check would be lost.
    ended = waitpid(pid, &wait_status, WNOHANG) == pid;
    for (int i = 0; i < 2; ++i) {
      if (fds[i] >= 0 && !read_available(fds[i], *into[i])) {
        close(fds[i]);
        fds[i] = -1;
      }
    }
    // With both pipes closed there was no poll() to wait in, so this sleep keeps the loop from
    // spinning.
    if (count == 0 && !ended) std::this_thread::sleep_for(POLL_INTERVAL);
    if (!ended && Clock::now() > deadline) {
      // The group kill reaches the child's own children. The second kill is needed for a child
      // that leads no group, as in run_forked(), where -pid names no group.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      // Reaps the killed child, so no zombie stays behind.
      waitpid(pid, &wait_status, 0);
      result.timed_out = true;
      break;
    }
  }
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  result.status = result.timed_out ? -1 : exit_status(wait_status);
  return result;
}

// On failure nothing is left open, so callers can simply return.
bool make_pipes(int out[2], int err[2]) {
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  if (pipe2(err, O_CLOEXEC) == 0) return true;
  close(out[0]);
  close(out[1]);
  return false;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, const std::vector<std::string>& env,
                      double seconds) {
  int out[2], err[2];
  if (!make_pipes(out, err)) return {};
  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings = merged_environment(env);
  std::vector<char*> argv = pointers(argv_strings), envp = pointers(env_strings);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The pipe ends are close-on-exec but the copies made by dup2 are not, so the program keeps only
  // its standard streams.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // A group of its own, so a kill at the time limit reaches its children.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  bool started = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // A pipe reaches its end only when every write end is closed, the parent's copy included.
  close(out[1]);
  close(err[1]);
  if (!started) {
    close(out[0]);
    close(err[0]);
    // A failed start gives status -1 with `timed_out` false, which tells it apart from a run that
    // was killed.
    return {};
  }
  return collect(pid, out[0], err[0], seconds);
}

RunResult run_in_child(const std::function<int()>& body, double seconds) {
  int out[2], err[2];
  if (!make_pipes(out, err)) return {};
  // Text still buffered at the fork would be in both processes and could be printed twice.
  std::cout.flush();
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    return {};
  }
  if (pid == 0) {
    // Makes the child lead a group whose id is its pid, which is what collect() kills.
    setpgid(0, 0);
    int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 ||
        dup2(err[1], STDERR_FILENO) < 0) {
      _exit(CHILD_SETUP_FAILED);
    }
    int status = body();
    std::cout.flush();
    std::fflush(nullptr);
    // _exit() keeps the child from running on into the test runner's code and exit handlers. It
    // does not flush buffers, hence the two flushes above. Only the low 8 bits of `status` reach
    // the parent, so 256 reads as 0.
    _exit(status);
  }
  close(out[1]);
  close(err[1]);
  return collect(pid, out[0], err[0], seconds);
}

ForkedResult run_forked(double seconds, const std::function<int(const ReportFunction&)>& body) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  std::cout.flush();
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return {};
  }
  if (pid == 0) {
    // The child stays in our process group and keeps our standard streams:
    // what it tests may be exactly those.
    close(fds[0]);
    const int out = fds[1];
    // Writes straight to the pipe without a buffer, so what was reported before a hang or a kill
    // still reaches the parent.
    auto report = [out](const std::string& text) {
      size_t done = 0;
      while (done < text.size()) {
        ssize_t n = write(out, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    };
    _exit(body(report));
  }
  close(fds[1]);
  // The -1 stands for the missing error pipe; collect() skips negative descriptors.
  RunResult r = collect(pid, fds[0], -1, seconds);
  return ForkedResult{!r.timed_out, r.status, r.out};
}

bool tool_available(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  size_t start = 0;
  // The <= lets a trailing ':' count as an empty entry: for "/bin:" the second round starts at 5,
  // the size, and tries ".".
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    // An empty entry is the current folder.
    std::string folder = end > start ? folders.substr(start, end - start) : std::string(".");
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool wait_until(const std::function<bool()>& ready, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // `ready` is asked before the clock, so it runs at least once even with 0 seconds.
    if (ready()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

bool BackgroundProcess::start(const std::vector<std::string>& argv_in,
                              const std::vector<std::string>& env, const std::string& output_path,
                              const std::string& fd3_path) {
  // A program still running from an earlier start() is ended first, since the object holds a
  // single pid.
  stop();
  constexpr int EXTRA_FD = 3;
  constexpr mode_t OUTPUT_MODE = 0644;
  std::vector<std::string> argv_strings = argv_in, env_strings = merged_environment(env);
  std::vector<char*> argv = pointers(argv_strings), envp = pointers(env_strings);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, OUTPUT_MODE);
  // Standard error copies the descriptor opened just above, so the two share one file position and
  // do not overwrite each other. This action has to come after that open.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (!fd3_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, EXTRA_FD, fd3_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, OUTPUT_MODE);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  if (posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
    // The pid is not defined after a failed spawn; -1 makes the other methods see no process.
    pid_ = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid_ > 0;
}

void BackgroundProcess::signal(int number) const {
  // The check matters: kill() with -1 would signal every process this user may signal.
  if (pid_ > 0) kill(pid_, number);
}

int BackgroundProcess::wait(double seconds) {
  if (pid_ <= 0) return -1;
  int status = -1;
  wait_until(
      [&] {
        int wait_status = 0;
        if (waitpid(pid_, &wait_status, WNOHANG) != pid_) return false;
        status = exit_status(wait_status);
        return true;
      },
      seconds);
  // The child has been reaped and its pid may be given out again, so it is forgotten here. After a
  // timeout the pid stays, and wait() can be called again.
  if (status >= 0) pid_ = -1;
  return status;
}

void BackgroundProcess::signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

void BackgroundProcess::stop() {
  if (pid_ <= 0) return;
  pid_t group = pid_;
  // The negative number addresses the whole group, which start() made with the program's pid as
  // its id.
  kill(-group, SIGTERM);
  // A negative result means the program outlived the 5 seconds of grace. SIGKILL cannot be caught,
  // so the waitpid() after it may block without a limit of its own.
  if (wait(STOP_GRACE_SECONDS) < 0) {
    kill(-group, SIGKILL);
    int ignored = 0;
    waitpid(pid_, &ignored, 0);
    pid_ = -1;
  }
}
