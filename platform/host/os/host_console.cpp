/*
 * Writes text to standard output or error at once, or gathers it in memory while a hold is on and
 * writes it at release. Both streams share one list and one byte limit, so their order among each
 * other survives.
 */
#include "platform/host/os/host_console.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// Beyond this much held text the rest is dropped: a program that writes
// without end must not take the host's memory.
constexpr size_t HELD_MAX = 64 * 1024;

struct HeldText {
  HostStream stream;
  std::string text;
};

bool holding = false;
size_t held_bytes = 0;
std::vector<HeldText> held;

void write_all(HostStream stream, const char* data, size_t count) {
  int fd = stream == HostStream::output ? STDOUT_FILENO : STDERR_FILENO;
  while (count > 0) {
    ssize_t n = write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    // The text left over is dropped, with no report to the caller.
    if (n <= 0) return;
    data += n;
    count -= static_cast<size_t>(n);
  }
}

}  // namespace

void host_console_write(HostStream stream, const void* data, size_t count) {
  const char* bytes = static_cast<const char*>(data);
  if (!holding) {
    write_all(stream, bytes, count);
    return;
  }
  // held_bytes never passes HELD_MAX, so this cannot wrap below zero.
  size_t room = HELD_MAX - held_bytes;
  if (count > room) count = room;
  if (count == 0) return;
  // A new entry starts only when the stream changes.
  if (held.empty() || held.back().stream != stream) held.push_back({stream, std::string()});
  held.back().text.append(bytes, count);
  held_bytes += count;
}

void host_console_hold() { holding = true; }

void host_console_release() {
  holding = false;
  for (const HeldText& h : held) write_all(h.stream, h.text.data(), h.text.size());
  held.clear();
  held_bytes = 0;
}

bool host_output_is_terminal() { return isatty(STDOUT_FILENO) != 0; }
