// The machine's clock on the host's own clock, one test at a time: what
// tests/machine checks on a host clock of its own, here once for real.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/delay.h"
#include "platform/machine/machine.h"

namespace {
std::vector<Nanos> g_seen;
void record(void*, Nanos) { g_seen.push_back(clock_now()); }
}  // namespace

TEST(ClockOnTheHostClock, WaitsFollowTheHostClock) {
  MachineConfig config;
  config.clock = ClockMode::REAL;
  machine_boot(config);
  g_seen.clear();
  Nanos due = clock_now() + 10 * NS_PER_MS;
  clock_schedule(due, record, nullptr);
  auto host_start = std::chrono::steady_clock::now();
  delay(30);
  auto host_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - host_start);
  EXPECT_GE(host_ms.count(), 30);
  EXPECT_GE(clock_now(), 30 * NS_PER_MS);
  // The event ran on the way, stamped with its own time, not the wake-up's.
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0], due);
}
