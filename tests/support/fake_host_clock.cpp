#include "tests/support/fake_host_clock.h"

#include <algorithm>

#include "platform/host/os/host_clock.h"

// From the host's own reading, so a machine left running on it after the
// test is never far from the host's clock.
FakeHostClock::FakeHostClock() : now_(host_monotonic_ns()) {
  host_clock_stand_in(HostClockStandIn{read, sleep_until, this});
}

FakeHostClock::~FakeHostClock() { host_clock_stand_in(HostClockStandIn{}); }

int64_t FakeHostClock::read(void* context) { return static_cast<FakeHostClock*>(context)->now_; }

bool FakeHostClock::sleep_until(void* context, int64_t until_ns) {
  auto* clock = static_cast<FakeHostClock*>(context);
  ++clock->sleeps_;
  clock->now_ = std::max(clock->now_, until_ns) + clock->lateness_;
  return true;
}
