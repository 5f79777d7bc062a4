#pragma once
// The host's monotonic clock under a test's hand: it moves only when the
// host sleeps or the test says the host spent time, so the real-time logic
// of the machine sees the same run however busy the machine running the
// tests is. Made before the machine boots; one at a time.
#include <cstdint>

class FakeHostClock {
 public:
  FakeHostClock();
  ~FakeHostClock();
  FakeHostClock(const FakeHostClock&) = delete;
  FakeHostClock& operator=(const FakeHostClock&) = delete;

  int64_t now() const { return now_; }
  // The host was busy for `ns` (showing a picture, running the program).
  void spend(int64_t ns) { now_ += ns; }
  // Every sleep from now on ends `ns` past its time, as on a loaded host.
  void wake_late_by(int64_t ns) { lateness_ = ns; }
  int sleeps() const { return sleeps_; }

 private:
  static int64_t read(void* context);
  static bool sleep_until(void* context, int64_t until_ns);

  int64_t now_;
  int64_t lateness_ = 0;
  int sleeps_ = 0;
};
