// The frame pump on the host's own clock, one test at a time: tests/host
// checks its timing exactly on a host clock of its own; here only what
// holds however late a busy host wakes, since each pump is stamped with
// its own frame's time.
#include <gtest/gtest.h>

#include "platform/host/boot.h"
#include "platform/host/frame_pump.h"
#include "platform/machine/clock.h"
#include "tests/support/e2e/temp_folder.h"
#include "tests/support/pump_display.h"

namespace {
constexpr Nanos RUN_NS = 400 * NS_PER_MS;
constexpr Nanos DRAWN_AFTER_NS = 150 * NS_PER_MS;
}  // namespace

TEST(FramePumpOnTheHostClock, ShowsEachPictureAtAScanOut) {
  TempFolder folder;
  MachineConfig machine;
  machine.clock = ClockMode::REAL;
  boot_platform(machine, dos_config_over_folder(folder.root()));
  PumpDisplay display;
  display.changed = true;  // the first picture
  pump_display_start(display);
  Nanos started = clock_now();
  Nanos drawn = started + DRAWN_AFTER_NS;
  clock_schedule(drawn, pump_display_draw, &display);
  clock_wait_until(started + RUN_NS);
  frame_pump_stop();

  ASSERT_GE(display.pump_times.size(), 2u);
  EXPECT_EQ(display.pump_times.front(), first_scan_out_from(started));
  for (size_t i = 0; i < display.pump_times.size(); ++i) {
    Nanos t = display.pump_times[i];
    EXPECT_LE(first_scan_out_from(t) - t, FRAME_PUMP_MOST_LEAD_NS) << "pump " << i;
    if (i > 0) {
      EXPECT_GT(t, display.pump_times[i - 1]) << "pump " << i;
    }
  }
  EXPECT_GE(display.pump_times.back() + FRAME_PUMP_MOST_LEAD_NS, first_scan_out_from(drawn));
}
