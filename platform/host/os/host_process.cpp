#include "platform/host/os/host_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/os/host_clock.h"
#include "platform/host/os/host_environment.h"
#include "platform/host/os/host_stop_signals.h"

namespace {
constexpr const char* SYSTEM_SHELL = "/bin/sh";
// What a shell answers for a program it could not start.
constexpr int EXEC_FAILED_STATUS = 127;
// How often a waiting caller is called back: once a frame of a 70 Hz display.
constexpr long WAIT_STEP_NS = 1000000000L / 70;
constexpr int64_t CHILD_END_GRACE_NS = 1000000000LL;

HostStartError start_error(int error) {
  switch (error) {
    case ENOMEM:
    case E2BIG:
      return HostStartError::NO_MEMORY;
    case EACCES:
    case EPERM:
      return HostStartError::ACCESS_DENIED;
    default:
      return HostStartError::NOT_FOUND;
  }
}

std::vector<char*> pointers_to(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

// The keyboard's signals, ignored here while a child owns the terminal.
class KeyboardSignalsIgnored {
 public:
  KeyboardSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~KeyboardSignalsIgnored() { restore(); }
  KeyboardSignalsIgnored(const KeyboardSignalsIgnored&) = delete;
  KeyboardSignalsIgnored& operator=(const KeyboardSignalsIgnored&) = delete;

  // Also the child's first step: it gets the signals as this process had them.
  void restore() const {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

// The read end of the start report, closed however the wait ends.
class ReportPipe {
 public:
  explicit ReportPipe(int fd) : fd_(fd) {}
  ~ReportPipe() { close(fd_); }
  ReportPipe(const ReportPipe&) = delete;
  ReportPipe& operator=(const ReportPipe&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A signal that asks us to end is passed on to the child, which gets a
// second to end by it before it is killed: the wait never outlasts that.
int wait_for(pid_t pid, const std::function<void()>& while_waiting) {
  int status = 0;
  int64_t passed_on_at = -1;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return status;
    if (int number = host_stop_signal(); number != 0) {
      const int64_t now = host_monotonic_ns();
      if (passed_on_at < 0) {
        kill(pid, number);
        passed_on_at = now;
      } else if (now - passed_on_at >= CHILD_END_GRACE_NS) {
        kill(pid, SIGKILL);
      }
    } else if (while_waiting) {
      while_waiting();
    }
    timespec step{0, WAIT_STEP_NS};
    nanosleep(&step, nullptr);
  }
}

// In the child between fork and exec only async-signal-safe calls: a failed
// start is told to the parent through the close-on-exec pipe.
[[noreturn]] void become(const HostProgramStart& start, char* const* argv, char* const* env,
                         const KeyboardSignalsIgnored& signals, int report) {
  signals.restore();
  // Nothing of ours reaches the child, not even what a library opened.
  close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (start.quiet) {
    int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere >= 0) {
      dup2(nowhere, STDOUT_FILENO);
      dup2(nowhere, STDERR_FILENO);
      if (nowhere > STDERR_FILENO) close(nowhere);
    }
  }
  if (chdir(start.folder.c_str()) == 0) execve(start.program.c_str(), argv, env);
  int error = errno;
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(EXEC_FAILED_STATUS);
}
}  // namespace

HostProgramEnd host_run_program(const HostProgramStart& start, const std::function<void()>& before,
                                const std::function<void()>& after) {
  std::vector<char*> argv = pointers_to(start.arguments);
  std::vector<char*> env = pointers_to(start.environment);
  HostProgramEnd end;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    end.start_error = HostStartError::NO_MEMORY;
    return end;
  }
  KeyboardSignalsIgnored signals;
  if (before) before();

  pid_t pid = fork();
  if (pid == 0) become(start, argv.data(), env.data(), signals, report[1]);
  close(report[1]);
  ReportPipe report_read(report[0]);
  if (pid < 0) {
    end.start_error = HostStartError::NO_MEMORY;
  } else {
    int error = 0;
    ssize_t n;
    do {
      n = read(report_read.fd(), &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    const bool started = n != static_cast<ssize_t>(sizeof error);
    int status = wait_for(pid, started ? start.while_waiting : nullptr);
    if (!started) {
      end.start_error = start_error(error);
    } else if (WIFEXITED(status)) {
      end.exited = true;
      end.exit_status = static_cast<uint8_t>(WEXITSTATUS(status));
    }
  }
  if (after) after();
  return end;
}

bool host_is_executable_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool host_stdin_is_terminal() { return isatty(STDIN_FILENO) != 0; }

std::string host_user_shell() {
  std::string shell = host_environment_value("SHELL");
  return shell.empty() ? SYSTEM_SHELL : shell;
}
