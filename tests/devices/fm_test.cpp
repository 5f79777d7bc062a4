/*
 * Checks the two timers of the FM chip, the part that programs use to detect it. Each test boots a
 * machine with a card, writes registers as index and data, moves the clock on and reads the flags
 * in the top three status bits: 0x80 for either timer, 0x40 for timer 1 and 0x20 for timer 2.
 */
#include "platform/devices/fm.h"

#include <gtest/gtest.h>

#include "platform/machine/ports.h"
#include "tests/support/test_machine.h"

namespace {
// The data port is the one after the index port, and the index must go first, since it selects the
// register that the value lands in.
void fm_write(uint16_t index_port, uint8_t reg, uint8_t value) {
  port_out8(index_port, reg);
  port_out8(static_cast<uint16_t>(index_port + 1), value);
}
}  // namespace

// The probe a detection runs: timers reset, status 0; timer 1 started at
// 0xFF, both flags set after one 80 us step and not before.
TEST(Fm, DetectionProbeSeesTheTimerFlagsAtBothAddresses) {
  for (uint16_t port : {FM_STATUS_PORT, FM_ADLIB_STATUS_PORT}) {
    TestMachine m(card_present());
    fm_write(port, 0x01, 0x00);
    // 0x60 masks both timers and 0x80 then clears their flags.
    fm_write(port, 0x04, 0x60);
    fm_write(port, 0x04, 0x80);
    EXPECT_EQ(port_in8(port) & 0xE0, 0x00) << port;
    fm_write(port, 0x02, 0xFF);
    // 0x21 starts timer 1 and keeps timer 2 masked.
    fm_write(port, 0x04, 0x21);
    Nanos started = clock_now();
    EXPECT_EQ(port_in8(port) & 0xE0, 0x00) << port;
    clock_wait_until(started + FM_TIMER1_STEP_NS - 2 * NS_PER_US);  // the read costs 1 us
    EXPECT_EQ(port_in8(port) & 0xE0, 0x00) << port;
    // One microsecond later than the read before: that one looked at 79 us, this one at 80.
    clock_wait_until(started + FM_TIMER1_STEP_NS - NS_PER_US);
    EXPECT_EQ(port_in8(port) & 0xE0, 0xC0) << port;
    // The flags stay until cleared.
    clock_wait_until(started + 10 * FM_TIMER1_STEP_NS);
    EXPECT_EQ(port_in8(port) & 0xE0, 0xC0) << port;
    fm_write(port, 0x04, 0x60);
    fm_write(port, 0x04, 0x80);
    EXPECT_EQ(port_in8(port) & 0xE0, 0x00) << port;
  }
}

TEST(Fm, TimersCountTheirPresetsAndMasksKeepFlagsDown) {
  struct Case {
    const char* what;
    uint8_t reg, preset, control;
    Nanos after;
    uint8_t status;
  } cases[] = {
      {"timer 1 at 0xF0: 16 steps", 0x02, 0xF0, 0x01, 16 * FM_TIMER1_STEP_NS, 0xC0},
      {"timer 1 at 0xF0, a step early", 0x02, 0xF0, 0x01, 15 * FM_TIMER1_STEP_NS, 0x00},
      {"timer 2 at 0xFE: two 320 us steps", 0x03, 0xFE, 0x02, 2 * FM_TIMER2_STEP_NS, 0xA0},
      {"timer 2 a step early", 0x03, 0xFE, 0x02, FM_TIMER2_STEP_NS, 0x00},
      {"timer 1 masked", 0x02, 0xFF, 0x41, 5 * FM_TIMER1_STEP_NS, 0x00},
      {"timer 1 not started", 0x02, 0xFF, 0x00, 5 * FM_TIMER1_STEP_NS, 0x00},
  };
  for (const Case& c : cases) {
    // A timer counts up from its preset and overflows after 256 less the preset: 0xF0 takes 16
    // steps. A new machine for each case keeps an earlier timer from running on.
    TestMachine m(card_present());
    fm_write(FM_STATUS_PORT, 0x04, 0x80);
    fm_write(FM_STATUS_PORT, c.reg, c.preset);
    fm_write(FM_STATUS_PORT, 0x04, c.control);
    Nanos started = clock_now();
    clock_wait_until(started + c.after);
    EXPECT_EQ(port_in8(FM_STATUS_PORT) & 0xE0, c.status) << c.what;
  }
}

// A loop on the status is woken when the flag comes, not left to spin.
TEST(Fm, PollingTheStatusWaitsForTheOverflow) {
  TestMachine m(card_present());
  fm_write(FM_STATUS_PORT, 0x04, 0x80);
  // A preset of 0 is the longest count, 256 steps of 80 us or 20.48 ms, so reads that did not wait
  // would run far past ten.
  fm_write(FM_STATUS_PORT, 0x02, 0x00);
  fm_write(FM_STATUS_PORT, 0x04, 0x01);
  Nanos started = clock_now();
  int reads = 0;
  while ((port_in8(FM_STATUS_PORT) & 0x40) == 0 && reads < 100000) ++reads;
  EXPECT_EQ(clock_now(), started + 256 * FM_TIMER1_STEP_NS);
  EXPECT_LT(reads, 10);
}
