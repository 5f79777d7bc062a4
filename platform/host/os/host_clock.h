#pragma once
#include "platform/host_only.h"
// The host's clocks: monotonic time for the machine clock, the local time of
// day for the BIOS at boot.
#include <cstdint>

// Nanoseconds on the host's monotonic clock (its origin means nothing).
int64_t host_monotonic_ns();

// Sleeps until the monotonic clock reads `until_ns`. An interruption by a
// signal sleeps on; any other failure returns false at once, so a caller
// never spins on an error that repeats.
bool host_sleep_until(int64_t until_ns);

// Something that stands in for the monotonic clock and its sleep, so that a
// test of the real-time logic sees the same run however busy the host is.
// Both null: the host's own.
struct HostClockStandIn {
  int64_t (*now_ns)(void* context) = nullptr;
  bool (*sleep_until)(void* context, int64_t until_ns) = nullptr;
  void* context = nullptr;
};
void host_clock_stand_in(const HostClockStandIn& stand_in);

// Nanoseconds since midnight by the host's wall clock in its local time zone.
uint64_t host_local_time_of_day_ns();
