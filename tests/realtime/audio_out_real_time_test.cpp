// Audio out against a device that plays at its own pace on the host's
// clock, one test at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/host/audio_out.h"
#include "platform/machine/clock.h"
#include "platform/machine/delay.h"
#include "tests/support/test_machine.h"

TEST(AudioOutOnTheHostClock, ClockWaitsForTheDeviceQueue) {
  // SDL's stand-in device plays at the pace of a real one: simulated time,
  // which otherwise runs as fast as the host can, is held to it rather than
  // piling sound into the queue.
  TestMachine m;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioOutOptions options;
  options.device = true;
  std::string error, warning;
  ASSERT_TRUE(audio_out_start(options, error, warning));
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_TRUE(warning.empty()) << warning;
  auto start = std::chrono::steady_clock::now();
  Nanos machine_start = clock_now();
  delay(400);
  auto host_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
  Nanos machine_ms = (clock_now() - machine_start) / NS_PER_MS;
  EXPECT_TRUE(audio_out_stop(error));
  // The queue is at most a few tens of milliseconds long (longer only on a
  // host too busy to keep it filled).
  EXPECT_GE(static_cast<double>(host_ms), static_cast<double>(machine_ms) - 100.0);
}
