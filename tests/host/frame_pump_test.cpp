// The once-a-frame pump in real time, when showing a picture takes the
// host longer than a frame (OpenGL in software, a slow display): frames
// are skipped, so the program still runs between two pumps.
#include "platform/host/frame_pump.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "platform/devices/vga.h"
#include "platform/host/boot.h"
#include "platform/host/os/host_clock.h"
#include "platform/machine/clock.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"
#include "tests/support/e2e/temp_folder.h"

namespace {

constexpr long SLOW_SHOW_NS = 25 * 1000 * 1000;  // nearly two frames
constexpr Nanos RUN_NS = 400 * NS_PER_MS;

struct Record {
  uint64_t program_steps = 0;
  std::vector<uint64_t> steps_at_pump;
  std::vector<Nanos> pump_times;
};

void slow_pump(void* context) {
  auto* r = static_cast<Record*>(context);
  r->steps_at_pump.push_back(r->program_steps);
  r->pump_times.push_back(clock_now());
  timespec pause{0, SLOW_SHOW_NS};
  nanosleep(&pause, nullptr);
}

TEST(FramePumpInRealTime, SkipsTheFramesASlowShowTookAndLetsTheProgramRun) {
  TempFolder folder;
  MachineConfig machine;
  machine.clock = ClockMode::REAL;
  boot_platform(machine, dos_config_over_folder(folder.root()));

  Record record;
  frame_pump_start(slow_pump, &record);
  Nanos end = clock_now() + RUN_NS;
  while (clock_now() < end) {
    safe_point();
    ++record.program_steps;
  }
  frame_pump_stop();

  ASSERT_GE(record.steps_at_pump.size(), 4u);
  for (size_t i = 1; i < record.steps_at_pump.size(); ++i) {
    EXPECT_GT(record.steps_at_pump[i], record.steps_at_pump[i - 1]) << "pump " << i;
    // Still where frames start to be scanned out (or the head start before
    // one, which a show this slow earns), only fewer of them.
    Nanos t = record.pump_times[i];
    uint64_t frame = vga_frame_index(t);
    Nanos scan_out = vga_scan_out_start(vga_frame_start(frame));
    if (scan_out < t) scan_out = vga_scan_out_start(vga_frame_start(frame + 1));
    EXPECT_LE(scan_out - t, FRAME_PUMP_MOST_LEAD_NS) << "pump " << i;
  }
}

// A display that sleeps on its own input: the pump runs only for a frame
// that has something to show or input to take, at that frame's scan-out.
struct IdleDisplay {
  bool changed = false;
  int64_t show_ns = 0;      // how long showing a change takes the host
  int64_t input_at_ns = 0;  // host time at which input comes; 0: none
  bool input_given = false;
  std::vector<Nanos> pump_times;
};

void idle_pump(void* context) {
  auto* d = static_cast<IdleDisplay*>(context);
  d->pump_times.push_back(clock_now());
  if (d->changed && d->show_ns > 0) host_sleep_until(host_monotonic_ns() + d->show_ns);
  d->changed = false;
}
bool idle_nothing_to_show(void* context) { return !static_cast<IdleDisplay*>(context)->changed; }
bool idle_wait(void* context, int64_t until_ns) {
  auto* d = static_cast<IdleDisplay*>(context);
  bool input = d->input_at_ns != 0 && !d->input_given && d->input_at_ns < until_ns;
  host_sleep_until(input ? d->input_at_ns : until_ns);
  if (input) d->input_given = true;
  return input;
}
void draw(void* context, Nanos) { static_cast<IdleDisplay*>(context)->changed = true; }

constexpr uint8_t PIT_CHANNEL0_SQUARE_WAVE = 0x36;

Nanos first_scan_out_from(Nanos t) {
  uint64_t k = vga_frame_index(t);
  Nanos at = vga_scan_out_start(vga_frame_start(k));
  return at >= t ? at : vga_scan_out_start(vga_frame_start(k + 1));
}

class IdlePumpInRealTime : public ::testing::Test {
 protected:
  void SetUp() override {
    MachineConfig machine;
    machine.clock = ClockMode::REAL;
    boot_platform(machine, dos_config_over_folder(folder_.root()));
  }
  void start() {
    frame_pump_start(idle_pump, &display_, FramePumpIdle{idle_nothing_to_show, idle_wait});
  }
  TempFolder folder_;
  IdleDisplay display_;
};

TEST_F(IdlePumpInRealTime, ShowsAChangeAtTheNextScanOutAndSleepsThrough) {
  // A loaded host can wake a whole frame late now and then, which the pump
  // rightly answers by skipping that frame; a pump that misses the frame by
  // itself misses it every time.
  constexpr int ATTEMPTS = 3;
  std::vector<Nanos> expected;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    if (attempt > 0) SetUp();
    display_ = IdleDisplay{};
    display_.changed = true;  // the first picture
    start();
    Nanos drawn = clock_now() + 150 * NS_PER_MS;
    clock_schedule(drawn, draw, &display_);
    Nanos started = clock_now();
    clock_wait_until(started + RUN_NS);
    frame_pump_stop();
    expected = {first_scan_out_from(started), first_scan_out_from(drawn)};
    if (display_.pump_times == expected) break;
  }
  EXPECT_EQ(display_.pump_times, expected);
}

TEST_F(IdlePumpInRealTime, InputWakesAKeyWaitForThePumpOfTheNextFrame) {
  start();
  const int64_t host_start = host_monotonic_ns();
  const int64_t input_after = 100 * static_cast<int64_t>(NS_PER_MS);
  display_.input_at_ns = host_start + input_after;
  // The timer stopped (a new control word waits for its divisor) and
  // nothing else due for a second: only the input can end the wait.
  port_out8(PIT_COMMAND_PORT, PIT_CHANNEL0_SQUARE_WAVE);
  Nanos before = clock_now();
  clock_schedule(before + NS_PER_S, draw, &display_);
  clock_wait_next_event();
  int64_t waited = host_monotonic_ns() - host_start;
  frame_pump_stop();
  ASSERT_EQ(display_.pump_times.size(), 1u);
  Nanos pumped = display_.pump_times[0];
  EXPECT_GE(pumped, before + static_cast<Nanos>(input_after));
  EXPECT_EQ(pumped, first_scan_out_from(pumped));
  EXPECT_LT(waited, 500 * static_cast<int64_t>(NS_PER_MS));
}

// Once showing takes the host a while, the pump runs that long ahead of the
// scan-out, so a picture drawn by then is on the screen as its frame
// starts; one drawn later still comes at the scan-out, not a frame later.
TEST_F(IdlePumpInRealTime, RunsAheadOfTheScanOutByWhatShowingTakes) {
  constexpr int64_t SHOW_NS = 2 * static_cast<int64_t>(NS_PER_MS);
  constexpr int ATTEMPTS = 3;
  bool ahead = false, at_scan_out = false;
  for (int attempt = 0; attempt < ATTEMPTS && !(ahead && at_scan_out); ++attempt) {
    if (attempt > 0) SetUp();
    display_ = IdleDisplay{};
    display_.show_ns = SHOW_NS;
    display_.changed = true;  // the first picture, which teaches the pump
    start();
    uint64_t frame = vga_frame_index(clock_now() + 50 * NS_PER_MS);
    Nanos early_target = vga_scan_out_start(vga_frame_start(frame + 3));
    Nanos late_target = vga_scan_out_start(vga_frame_start(frame + 6));
    clock_schedule(early_target - 10 * NS_PER_MS, draw, &display_);
    clock_schedule(late_target - NS_PER_MS, draw, &display_);
    clock_wait_until(late_target + 30 * NS_PER_MS);
    frame_pump_stop();
    ASSERT_GE(display_.pump_times.size(), 3u);
    auto first_from = [&](Nanos t) {
      return *std::lower_bound(display_.pump_times.begin(), display_.pump_times.end(), t);
    };
    Nanos early = first_from(early_target - 10 * NS_PER_MS);
    ahead = early + static_cast<Nanos>(SHOW_NS) <= early_target + NS_PER_MS / 2 &&
            early + FRAME_PUMP_MOST_LEAD_NS >= early_target;
    at_scan_out = first_from(late_target - NS_PER_MS) == late_target;
  }
  EXPECT_TRUE(ahead) << "a picture drawn 10 ms before its frame is on the screen by its start";
  EXPECT_TRUE(at_scan_out) << "one drawn 1 ms before is shown at the scan-out";
}

}  // namespace
