/*
 * Forks the test process, runs `body` in the child and carries its findings back through a pipe
 * while the parent watches the time. Each turn of the parent's loop reads the pipe, asks whether
 * the child has ended and then looks at the deadline. A failed pipe or fork returns the default
 * result, so `finished` stays false.
 */
#include "tests/support/forked_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

constexpr int POLL_STEP_MS = 10;

}  // namespace

ForkedResult run_forked(
    double seconds,
    const std::function<int(const std::function<void(const std::string&)>&)>& body) {
  ForkedResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    close(fds[0]);
    int out = fds[1];
    auto report = [out](const std::string& text) {
      size_t done = 0;
      while (done < text.size()) {
        ssize_t n = write(out, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    };
    int status = body(report);
    // _exit skips the exit handlers and stdio buffers the child inherited from the test process.
    _exit(status);
  }
  // The parent gives up its own write end, or read would never see the end of the pipe.
  close(fds[1]);
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
  int wait_status = 0;
  bool open_pipe = true;
  for (;;) {
    if (open_pipe) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, POLL_STEP_MS) > 0) {
        char buffer[4096];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0)
          result.report.append(buffer, static_cast<size_t>(n));
        else
          open_pipe = false;
      }
    } else {
      // With the pipe at its end, poll no longer paces the loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(POLL_STEP_MS));
    }
    pid_t done = waitpid(pid, &wait_status, WNOHANG);
    if (done == pid && !open_pipe) break;
    if (done == pid) {
      // Gone: take what is left in the pipe.
      char buffer[4096];
      ssize_t n;
      while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        result.report.append(buffer, static_cast<size_t>(n));
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child; the report keeps what came before the limit.
      waitpid(pid, &wait_status, 0);
      close(fds[0]);
      return result;
    }
  }
  close(fds[0]);
  result.finished = true;
  // An exit with 3 gives 3, a death by SIGKILL (9) gives 137.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return result;
}
