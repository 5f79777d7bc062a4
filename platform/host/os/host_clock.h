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

// Nanoseconds since midnight by the host's wall clock in its local time zone.
uint64_t host_local_time_of_day_ns();
