// The host clock's sleep: on to the time through signals, back at once on
// an error, in a child with a time limit so a sleep that spins fails the test
// rather than hanging the suite.
#include "platform/host/os/host_clock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <atomic>

#include "tests/support/e2e/process.h"

namespace {
constexpr int64_t NS_PER_MS = 1000 * 1000;
constexpr double CHILD_TIME_LIMIT_SECONDS = 10;
constexpr int CHILD_PASSED = 0;
constexpr int CHILD_FAILED = 1;
constexpr long SIGNAL_EVERY_US = 20 * 1000;

std::atomic<int> g_signals_taken{0};
void count_signal(int) { g_signals_taken.fetch_add(1); }

// Runs `body` in a child; true when it ended with CHILD_PASSED in time.
template <typename F>
::testing::AssertionResult passes_in_a_child(F body) {
  RunResult r =
      run_in_child([&] { return body() ? CHILD_PASSED : CHILD_FAILED; }, CHILD_TIME_LIMIT_SECONDS);
  if (r.timed_out) return ::testing::AssertionFailure() << "still running after the time limit";
  if (r.status != CHILD_PASSED)
    return ::testing::AssertionFailure() << "the child failed, status " << r.status << r.err;
  return ::testing::AssertionSuccess();
}
}  // namespace

TEST(HostClock, SleepGoesOnThroughSignalsToItsTime) {
  struct sigaction take {};
  take.sa_handler = count_signal;
  sigemptyset(&take.sa_mask);
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGALRM, &take, &old), 0);
  g_signals_taken = 0;

  // The kernel's own timer interrupts the sleep, so the test needs no
  // other thread to be given the processor in time.
  itimerval every{};
  every.it_interval.tv_usec = SIGNAL_EVERY_US;
  every.it_value.tv_usec = SIGNAL_EVERY_US;
  ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
  const int64_t until = host_monotonic_ns() + 200 * NS_PER_MS;
  bool reached = host_sleep_until(until);
  int64_t woke = host_monotonic_ns();
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);

  EXPECT_TRUE(reached);
  EXPECT_GE(woke, until);
  EXPECT_GT(g_signals_taken.load(), 1) << "the sleep was never interrupted";
}

TEST(HostClock, SleepReturnsAtOnceOnAnErrorThatIsNotASignal) {
  // The host refuses a time before its clock's origin: an error that would
  // repeat for ever.
  EXPECT_TRUE(passes_in_a_child([] { return !host_sleep_until(-NS_PER_MS); }));
  // A time already past is reached at once.
  EXPECT_TRUE(passes_in_a_child([] { return host_sleep_until(host_monotonic_ns() - NS_PER_MS); }));
}
