#include "platform/machine/clock.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/machine/delay.h"
#include "platform/machine/machine.h"
#include "platform/machine/ports.h"
#include "tests/support/fake_host_clock.h"
#include "tests/support/test_machine.h"

namespace {
struct Log {
  std::vector<std::pair<int, Nanos>> seen;  // (tag, clock at delivery)
};
Log g_log;

template <int TAG>
void record(void*, Nanos) {
  g_log.seen.push_back({TAG, clock_now()});
}
}  // namespace

TEST(Clock, EventsRunInDueOrderEachAtItsOwnTime) {
  TestMachine m;
  g_log = Log{};
  Nanos t0 = clock_now();
  clock_schedule(t0 + 300 * NS_PER_US, record<3>, nullptr);
  clock_schedule(t0 + 100 * NS_PER_US, record<1>, nullptr);
  clock_schedule(t0 + 300 * NS_PER_US, record<4>, nullptr);  // same time: after 3
  EventId gone = clock_schedule(t0 + 200 * NS_PER_US, record<2>, nullptr);
  clock_cancel(gone);
  delay(1);  // one wait past all of them
  std::vector<std::pair<int, Nanos>> want = {
      {1, t0 + 100 * NS_PER_US}, {3, t0 + 300 * NS_PER_US}, {4, t0 + 300 * NS_PER_US}};
  // Only the test's events: the machine's own (timer, retrace) run too.
  EXPECT_EQ(g_log.seen, want);
  EXPECT_GE(clock_now(), t0 + NS_PER_MS);
}

TEST(Clock, SimulatedTimeMovesByCostsAndExactDelays) {
  TestMachine m;
  Nanos t0 = clock_now();
  port_in8(0x300);
  EXPECT_EQ(clock_now() - t0, NS_PER_US);
  Nanos t1 = clock_now();
  delay(2000);
  EXPECT_EQ(clock_now() - t1, 2000 * NS_PER_MS);
  Nanos t2 = clock_now();
  delay(0);
  EXPECT_EQ(clock_now(), t2);
}

TEST(Clock, RunOfIdenticalPollsJumpsToTheNextEvent) {
  TestMachine m;
  g_log = Log{};
  Nanos due = clock_now() + 7 * NS_PER_MS;
  clock_schedule(due, record<1>, nullptr);
  int polls = 0;
  while (g_log.seen.empty() && polls < 1000) {
    poll_point();
    ++polls;
  }
  ASSERT_EQ(g_log.seen.size(), 1u);
  // A few polls, not thousands of microsecond steps.
  EXPECT_LT(polls, 20);
  EXPECT_TRUE(clock_polling_idle());
  port_out8(0x300, 0);
  EXPECT_FALSE(clock_polling_idle());
}

namespace {
// A status port whose answer could only change at an event.
uint8_t polled_status(void*, uint16_t) {
  poll_point(0);
  return 0;
}
}  // namespace

TEST(Clock, PollsSeparatedByOtherWorkDoNotJump) {
  TestMachine m;
  Nanos t0 = clock_now();
  for (int i = 0; i < 50; ++i) {
    port_out8(0x300, 0);
    poll_point(0);
  }
  EXPECT_EQ(clock_now() - t0, 50 * NS_PER_US);
  EXPECT_FALSE(clock_polling_idle());
}

TEST(Clock, APollInsideAPortReadStillCountsAsIdentical) {
  TestMachine m;
  port_claim(0x301, PortHandlers{nullptr, polled_status, nullptr});
  g_log = Log{};
  Nanos due = clock_now() + 5 * NS_PER_MS;
  clock_schedule(due, record<1>, nullptr);
  int reads = 0;
  while (g_log.seen.empty() && reads < 1000) {
    port_in8(0x301);
    ++reads;
  }
  EXPECT_LT(reads, 20);
  EXPECT_TRUE(clock_polling_idle());
}

TEST(Clock, PollWaitsNoLaterThanTheAnswerCanChange) {
  TestMachine m;
  Nanos change = clock_now() + 20 * NS_PER_US;
  for (int i = 0; i < 5 && clock_now() < change; ++i) poll_point(0, change);
  EXPECT_EQ(clock_now(), change);
}

TEST(Clock, UnclaimedPortReadsAllOnes) {
  TestMachine m;
  for (uint16_t port : {uint16_t{0x0000}, uint16_t{0x0278}, uint16_t{0x0300}, uint16_t{0xFFFF}}) {
    EXPECT_EQ(port_in8(port), 0xFF) << port;
    port_out8(port, 0x12);  // vanishes
    EXPECT_EQ(port_in8(port), 0xFF) << port;
  }
}

// Real time on a host clock under the test's hand (tests/realtime runs the
// same on the host's own): a host that wakes late, or takes a burst of
// events in one wake-up, still runs each at its own time.
namespace {
struct HostWakeUp {
  const char* name;
  int64_t late_ns;
};
constexpr HostWakeUp HOST_WAKE_UPS[] = {
    {"on time", 0},
    {"a little late", 300 * static_cast<int64_t>(NS_PER_US)},
    {"a few milliseconds late", 3 * static_cast<int64_t>(NS_PER_MS)},
};

void boot_in_real_time() {
  MachineConfig config;
  config.clock = ClockMode::REAL;
  machine_boot(config);
  g_log = Log{};
}
}  // namespace

TEST(Clock, RealTimeEventsWokenTogetherEachRunAtTheirOwnTime) {
  // A timer at 8000 a second: the host wakes for several of its events at
  // once, but each runs at its own machine time and in order, and the wait
  // still ends at its own end.
  constexpr Nanos PERIOD = 125 * NS_PER_US;
  constexpr int EVENTS = 40;
  for (const HostWakeUp& wake_up : HOST_WAKE_UPS) {
    SCOPED_TRACE(wake_up.name);
    FakeHostClock host;
    host.wake_late_by(wake_up.late_ns);
    boot_in_real_time();
    const Nanos start = clock_now();
    for (int k = 1; k <= EVENTS; ++k) clock_schedule(start + k * PERIOD, record<1>, nullptr);
    const Nanos until = start + EVENTS * PERIOD + 10 * NS_PER_US;
    const int sleeps_before = host.sleeps();
    clock_wait_until(until);
    EXPECT_GE(clock_now(), until);
    EXPECT_LT(host.sleeps() - sleeps_before, EVENTS / 4) << "a wake-up for nearly every event";
    std::vector<Nanos> own_times;
    for (const auto& [tag, at] : g_log.seen)
      if (tag == 1) own_times.push_back(at);
    ASSERT_EQ(own_times.size(), static_cast<size_t>(EVENTS));
    for (size_t k = 0; k < own_times.size(); ++k) EXPECT_EQ(own_times[k], start + (k + 1) * PERIOD);
  }
}

TEST(Clock, RealTimeWaitsFollowTheHostClock) {
  for (const HostWakeUp& wake_up : HOST_WAKE_UPS) {
    SCOPED_TRACE(wake_up.name);
    FakeHostClock host;
    host.wake_late_by(wake_up.late_ns);
    boot_in_real_time();
    const Nanos machine_start = clock_now();
    Nanos due = machine_start + 10 * NS_PER_MS;
    clock_schedule(due, record<1>, nullptr);
    const int64_t host_start = host.now();
    delay(30);
    const int64_t host_waited = host.now() - host_start;
    EXPECT_GE(host_waited, 30 * static_cast<int64_t>(NS_PER_MS));
    // The machine's clock is the host's, late wake-ups and all.
    EXPECT_EQ(clock_now() - machine_start, static_cast<Nanos>(host_waited));
    // The event ran on the way, stamped with its own time, not the wake-up's.
    ASSERT_EQ(g_log.seen.size(), 1u);
    EXPECT_EQ(g_log.seen[0].second, due);
  }
}
