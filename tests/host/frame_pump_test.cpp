// The once-a-frame pump in real time, when showing a picture takes the
// host longer than a frame (OpenGL in software, a slow display): frames
// are skipped, so the program still runs between two pumps.
#include "platform/host/frame_pump.h"

#include <gtest/gtest.h>
#include <time.h>

#include <vector>

#include "platform/devices/vga.h"
#include "platform/host/boot.h"
#include "platform/machine/clock.h"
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
    // Still where frames start to be scanned out, only fewer of them.
    Nanos t = record.pump_times[i];
    EXPECT_EQ(vga_scan_out_start(vga_frame_start(vga_frame_index(t))), t);
  }
}

}  // namespace
