#include "platform/host/os/host_clock.h"

#include <time.h>

#include <cerrno>

namespace {
constexpr int64_t NS_PER_SECOND = 1000 * 1000 * 1000;
constexpr int64_t SECONDS_PER_MINUTE = 60;
constexpr int64_t SECONDS_PER_HOUR = 60 * SECONDS_PER_MINUTE;

// Floor division, so even a time before the clock's origin gives a
// well-formed timespec and the kernel judges it.
timespec to_timespec(int64_t ns) {
  int64_t seconds = ns / NS_PER_SECOND;
  int64_t rest = ns % NS_PER_SECOND;
  // C++ division rounds towards zero, so -1 ns gives 0 s and -1; this makes it -1 s and 999999999
  // ns, within the range tv_nsec must keep.
  if (rest < 0) {
    rest += NS_PER_SECOND;
    --seconds;
  }
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>(rest);
  return ts;
}

HostClockStandIn g_stand_in;
}  // namespace

void host_clock_stand_in(const HostClockStandIn& stand_in) { g_stand_in = stand_in; }

int64_t host_monotonic_ns() {
  if (g_stand_in.now_ns != nullptr) return g_stand_in.now_ns(g_stand_in.context);
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * NS_PER_SECOND + ts.tv_nsec;
}

bool host_sleep_until(int64_t until_ns) {
  if (g_stand_in.sleep_until != nullptr)
    return g_stand_in.sleep_until(g_stand_in.context, until_ns);
  const timespec until = to_timespec(until_ns);
  for (;;) {
    // clock_nanosleep answers the error itself rather than through errno.
    int error = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    if (error == 0) return true;
    // The deadline is absolute, so sleeping again after a signal does not lengthen the wait.
    if (error != EINTR) return false;
  }
}

uint64_t host_local_time_of_day_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  int64_t of_day =
      local.tm_hour * SECONDS_PER_HOUR + local.tm_min * SECONDS_PER_MINUTE + local.tm_sec;
  return static_cast<uint64_t>(of_day) * NS_PER_SECOND + static_cast<uint64_t>(now.tv_nsec);
}
