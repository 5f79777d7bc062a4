// The once-a-frame pump in real time, on a host clock under the test's
// hand (tests/realtime runs the pump once on the host's own clock).
#include "platform/host/frame_pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/devices/vga.h"
#include "platform/host/boot.h"
#include "platform/host/os/host_clock.h"
#include "platform/machine/clock.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"
#include "tests/support/e2e/temp_folder.h"
#include "tests/support/fake_host_clock.h"
#include "tests/support/pump_display.h"

namespace {

constexpr int64_t SLOW_SHOW_NS = 25 * static_cast<int64_t>(NS_PER_MS);  // nearly two frames
constexpr int64_t PROGRAM_STEP_NS = 10 * static_cast<int64_t>(NS_PER_US);
constexpr Nanos RUN_NS = 400 * NS_PER_MS;
constexpr uint8_t PIT_CHANNEL0_SQUARE_WAVE = 0x36;

class PumpInRealTime : public ::testing::Test {
 protected:
  void SetUp() override {
    MachineConfig machine;
    machine.clock = ClockMode::REAL;
    boot_platform(machine, dos_config_over_folder(folder_.root()));
  }
  FakeHostClock host_;
  TempFolder folder_;
};

// When showing a picture takes the host longer than a frame (OpenGL in
// software, a slow display), frames are skipped, so the program still runs
// between two pumps.
struct Record {
  uint64_t program_steps = 0;
  std::vector<uint64_t> steps_at_pump;
  std::vector<Nanos> pump_times;
};

void slow_pump(void* context) {
  auto* r = static_cast<Record*>(context);
  r->steps_at_pump.push_back(r->program_steps);
  r->pump_times.push_back(clock_now());
  host_sleep_until(host_monotonic_ns() + SLOW_SHOW_NS);
}

using FramePumpInRealTime = PumpInRealTime;

TEST_F(FramePumpInRealTime, SkipsTheFramesASlowShowTookAndLetsTheProgramRun) {
  Record record;
  frame_pump_start(slow_pump, &record);
  Nanos end = clock_now() + RUN_NS;
  while (clock_now() < end) {
    host_.spend(PROGRAM_STEP_NS);
    safe_point();
    ++record.program_steps;
  }
  frame_pump_stop();

  ASSERT_GE(record.steps_at_pump.size(), 4u);
  for (size_t i = 1; i < record.steps_at_pump.size(); ++i) {
    EXPECT_GT(record.steps_at_pump[i], record.steps_at_pump[i - 1]) << "pump " << i;
    // Still where frames start to be scanned out (or the head start before
    // one, which a show this slow earns), only fewer of them: the one frame
    // the show ran into is skipped.
    Nanos scan_out = first_scan_out_from(record.pump_times[i]);
    EXPECT_LE(scan_out - record.pump_times[i], FRAME_PUMP_MOST_LEAD_NS) << "pump " << i;
    Nanos scan_out_before = first_scan_out_from(record.pump_times[i - 1]);
    EXPECT_EQ(vga_frame_index(scan_out) - vga_frame_index(scan_out_before), 2u) << "pump " << i;
  }
}

// A display that sleeps on its own input: the pump runs only for a frame
// that has something to show or input to take, at that frame's scan-out.
class IdlePumpInRealTime : public PumpInRealTime {
 protected:
  PumpDisplay display_;
};

TEST_F(IdlePumpInRealTime, ShowsAChangeAtTheNextScanOutAndSleepsThrough) {
  display_.changed = true;  // the first picture
  pump_display_start(display_);
  Nanos drawn = clock_now() + 150 * NS_PER_MS;
  clock_schedule(drawn, pump_display_draw, &display_);
  Nanos started = clock_now();
  clock_wait_until(started + RUN_NS);
  frame_pump_stop();
  std::vector<Nanos> expected = {first_scan_out_from(started), first_scan_out_from(drawn)};
  EXPECT_EQ(display_.pump_times, expected);
}

TEST_F(IdlePumpInRealTime, InputWakesAKeyWaitForThePumpOfTheNextFrame) {
  pump_display_start(display_);
  const int64_t host_start = host_monotonic_ns();
  const int64_t input_after = 100 * static_cast<int64_t>(NS_PER_MS);
  display_.input_at_ns = host_start + input_after;
  // The timer stopped (a new control word waits for its divisor) and
  // nothing else due for a second: only the input can end the wait.
  port_out8(PIT_COMMAND_PORT, PIT_CHANNEL0_SQUARE_WAVE);
  Nanos before = clock_now();
  clock_schedule(before + NS_PER_S, pump_display_draw, &display_);
  clock_wait_next_event();
  int64_t waited = host_monotonic_ns() - host_start;
  frame_pump_stop();
  ASSERT_EQ(display_.pump_times.size(), 1u);
  EXPECT_EQ(display_.pump_times[0], first_scan_out_from(before + static_cast<Nanos>(input_after)));
  EXPECT_LT(waited, 500 * static_cast<int64_t>(NS_PER_MS));
}

// Once showing takes the host a while, the pump runs that long ahead of the
// scan-out, so a picture drawn by then is on the screen as its frame
// starts; one drawn later still comes at the scan-out, not a frame later.
TEST_F(IdlePumpInRealTime, RunsAheadOfTheScanOutByWhatShowingTakes) {
  constexpr int64_t SHOW_NS = 2 * static_cast<int64_t>(NS_PER_MS);
  display_.show_ns = SHOW_NS;
  display_.changed = true;  // the first picture, which teaches the pump
  pump_display_start(display_);
  uint64_t frame = vga_frame_index(clock_now() + 50 * NS_PER_MS);
  Nanos early_target = vga_scan_out_start(vga_frame_start(frame + 3));
  Nanos late_target = vga_scan_out_start(vga_frame_start(frame + 6));
  clock_schedule(early_target - 10 * NS_PER_MS, pump_display_draw, &display_);
  clock_schedule(late_target - NS_PER_MS, pump_display_draw, &display_);
  clock_wait_until(late_target + 30 * NS_PER_MS);
  frame_pump_stop();
  ASSERT_GE(display_.pump_times.size(), 3u);
  auto first_from = [&](Nanos t) {
    return *std::lower_bound(display_.pump_times.begin(), display_.pump_times.end(), t);
  };
  Nanos early = first_from(early_target - 10 * NS_PER_MS);
  EXPECT_LE(early + static_cast<Nanos>(SHOW_NS), early_target + NS_PER_MS / 2)
      << "a picture drawn 10 ms before its frame is on the screen by its start";
  EXPECT_GE(early + FRAME_PUMP_MOST_LEAD_NS, early_target);
  EXPECT_EQ(first_from(late_target - NS_PER_MS), late_target)
      << "one drawn 1 ms before is shown at the scan-out";
}

}  // namespace
