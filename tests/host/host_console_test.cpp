// Standard output and error held while a display owns the terminal: nothing
// comes out until release, then all of it in the order written, and a
// program that writes without end cannot fill the host's memory.
#include "platform/host/os/host_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "tests/support/e2e/process.h"

namespace {

constexpr double TIME_LIMIT_SECONDS = 10;
constexpr size_t HELD_MAX = 64 * 1024;

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

std::string drain(int fd) {
  std::string out;
  char buffer[4096];
  while (readable(fd)) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

TEST(HostConsole, HeldTextComesOutAtReleaseInOrder) {
  ForkedResult r = run_forked(TIME_LIMIT_SECONDS, [](const auto& report) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    host_console_hold();
    host_console_write(HostStream::output, "a", 1);
    host_console_write(HostStream::error, "b", 1);
    host_console_write(HostStream::output, "c", 1);
    std::string before = drain(fds[0]);
    host_console_release();
    std::string after = drain(fds[0]);
    host_console_write(HostStream::error, "d", 1);  // not held any more
    after += drain(fds[0]);
    report(before + "|" + after);
    return 0;
  });
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.report, "|abcd");
}

TEST(HostConsole, HeldTextIsBounded) {
  ForkedResult r = run_forked(TIME_LIMIT_SECONDS, [](const auto& report) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    fcntl(fds[1], F_SETPIPE_SZ, 2 * HELD_MAX);
    dup2(fds[1], 2);
    host_console_hold();
    std::string chunk(1000, 'x');
    for (int k = 0; k < 1000; ++k)
      host_console_write(HostStream::error, chunk.data(), chunk.size());
    host_console_release();
    report(std::to_string(drain(fds[0]).size()));
    return 0;
  });
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.report, std::to_string(HELD_MAX));
}

}  // namespace
