/*
 * Checks how playback measures and paces time: the difference of two DOS times, the delay factor
 * taken from a measured 200 ms wait, and the table of speeds. calibrate_delay leaves its factor in
 * the shared timing record and corrected_delay multiplies by it, so a test sets the factor or
 * calibrates before it measures a wait. Waits are checked against the machine clock, which runs on
 * even when the BIOS tick stands still.
 */
#include "viewer/playback/timing.h"

#include <gtest/gtest.h>

#include "common/format/animation_format.h"
#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/machine/cpu.h"
#include "platform/machine/memory.h"
#include "tests/playback/playback_fixture.h"
#include "viewer/textui/keyboard.h"

namespace {

class TimingTest : public PlaybackTest {};

struct ElapsedCase {
  DosTime t0, t1;
  int32_t hundredths;
};

// The second time is taken as the later one, so a smaller value means that midnight has passed.
// From .95 to 1.17 s the hundredths give 17 - 95 = -78, and a borrowed second makes that 22.
TEST_F(TimingTest, ElapsedTimeBorrowsAcrossFieldsAndMidnight) {
  const ElapsedCase cases[] = {
      {{10, 0, 0, 0}, {10, 0, 0, 20}, 20},
      {{10, 0, 0, 95}, {10, 0, 1, 17}, 22},   // hundredths borrow
      {{10, 59, 59, 90}, {11, 0, 0, 6}, 16},  // minutes and hours carry
      {{23, 59, 59, 95}, {0, 0, 0, 15}, 20},  // across midnight
      {{12, 30, 15, 40}, {12, 30, 15, 40}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(elapsed_hundredths(c.t0, c.t1), c.hundredths)
        << int{c.t0.hour} << ":" << int{c.t0.minute} << ":" << int{c.t0.second} << "."
        << int{c.t0.hundredths};
  }
}

struct DelayCase {
  float factor;
  uint16_t nominal_ms;
  Nanos waited_ms;
};

TEST_F(TimingTest, CorrectedDelayScalesAndTruncates) {
  // A factor is 20 divided by the hundredths measured for the 200 ms wait. A wait measured as 22
  // gives 20/22, and a clock that did not move counts as 1 and gives 20.
  const DelayCase cases[] = {
      {1.0f, 100, 100},       {1.0f, 10, 10},                              // 20 hundredths measured
      {20.0f / 22.0f, 5, 4},                                               // 4.54 truncated
      {20.0f / 22.0f, 10, 9}, {20.0f / 22.0f, 100, 90}, {20.0f, 10, 200},  // clock did not move
      {1.0f, 0, 0},
  };
  for (const auto& c : cases) {
    timing.delay_factor = c.factor;
    Nanos before = clock_now();
    corrected_delay(c.nominal_ms);
    Nanos waited = clock_now() - before;
    EXPECT_GE(waited, c.waited_ms * NS_PER_MS) << c.nominal_ms << " x " << c.factor;
    // The slack is a tenth of a millisecond, tight enough to tell truncating from rounding: 4.54
    // has to wait 4 ms, not 5.
    EXPECT_LT(waited, c.waited_ms * NS_PER_MS + NS_PER_MS / 10)
        << c.nominal_ms << " x " << c.factor;
  }
}

// The BIOS clock ticks 18.2 times a second, so an exact 200 ms wait spans
// three or four ticks whatever the phase.
TEST_F(TimingTest, CalibrationOfAnExactWaitGivesAFactorNearOne) {
  for (int phase = 0; phase < 4; ++phase) {
    // Moves the start within the 55 ms tick. Three ticks are about 16.5 hundredths and four about
    // 22, so whole hundredths run from 16 to 23, which gives the two bounds.
    clock_wait_until(clock_now() + static_cast<Nanos>(phase) * 13 * NS_PER_MS);
    calibrate_delay();
    EXPECT_GE(timing.delay_factor, 20.0f / 23.0f) << phase;
    EXPECT_LE(timing.delay_factor, 20.0f / 16.0f) << phase;
  }
}

// With interrupts held off the BIOS tick stands still: the clock runs on to
// the end of the present tick and stops there, so the 200 ms wait measures
// at most one tick (5.5 hundredths, 6 across a hundredth's edge) and every
// later wait is stretched by what that factor says.
TEST_F(TimingTest, CalibrationOnAStillClockStretchesEveryWait) {
  cpu_cli();
  calibrate_delay();
  cpu_sti();
  // At most one tick is measured, 6 hundredths, so the factor is at least 20/6. The upper bound is
  // the clock that did not move at all.
  EXPECT_GE(timing.delay_factor, 20.0f / 6.0f);
  EXPECT_LE(timing.delay_factor, 20.0f);
  const Nanos before = clock_now();
  corrected_delay(10);
  // Truncated as the delay itself does it: a factor of 3.33 turns 10 ms into 33.
  const Nanos expected_ms = static_cast<Nanos>(10.0f * timing.delay_factor);
  EXPECT_EQ(clock_now() - before, expected_ms * NS_PER_MS);
}

TEST_F(TimingTest, CalibrationAcrossMidnightStaysNearOne) {
  // Two ticks before midnight is about 0.11 s, so the 200 ms wait is sure to cross into the next
  // day.
  mem_write32(FarPtr{BIOS_DATA_SEGMENT, BIOS_TICK_OFFSET}, BIOS_TICKS_PER_DAY - 2);
  DosTime before = dos_get_time();
  ASSERT_EQ(before.hour, 23);
  calibrate_delay();
  EXPECT_EQ(dos_get_time().hour, 0);
  EXPECT_GE(timing.delay_factor, 20.0f / 23.0f);
  EXPECT_LE(timing.delay_factor, 20.0f / 16.0f);
}

struct SpeedCase {
  uint8_t from;
  int step;
  uint8_t to;
};

TEST_F(TimingTest, ChangeSpeedMovesThroughTheTable) {
  // Steps of -1 and 1 stop at the ends of the table, -2 and 2 jump to index 0 and 12, and 0
  // returns to the default, 8.
  const SpeedCase cases[] = {
      {8, -2, 0}, {8, -1, 7},  {3, 0, 8},  {8, 1, 9},   {8, 2, 12},
      {0, -1, 0}, {12, 1, 12}, {1, -1, 0}, {11, 1, 12},
  };
  for (const auto& c : cases) {
    timing.speed_index = c.from;
    change_speed(c.step);
    EXPECT_EQ(timing.speed_index, c.to) << int{c.from} << " step " << c.step;
    EXPECT_EQ(timing.speed_value, SPEED_TABLE[c.to]);
  }
  const uint8_t expected[SPEED_STEPS] = {0, 5, 10, 20, 30, 45, 60, 80, 100, 130, 160, 200, 250};
  for (int i = 0; i < SPEED_STEPS; ++i) EXPECT_EQ(SPEED_TABLE[i], expected[i]) << i;
}

TEST_F(TimingTest, SpeedKeysAndSpeedCommandsTakeTheSameSteps) {
  const struct {
    uint16_t key, command;
    int step;
  } cases[] = {
      {'+', CMD_SPEED_FASTER, SPEED_FASTER},      {'-', CMD_SPEED_SLOWER, SPEED_SLOWER},
      {'*', CMD_SPEED_FASTEST, SPEED_TO_FASTEST}, {'/', CMD_SPEED_SLOWEST, SPEED_TO_SLOWEST},
      {'=', CMD_SPEED_DEFAULT, SPEED_TO_DEFAULT},
  };
  for (const auto& c : cases) {
    // No step has the value 99, so it shows whether the function wrote its result. A refused code
    // must leave it alone.
    int by_key = 99, by_command = 99;
    ASSERT_TRUE(speed_key_step(c.key, by_key)) << char(c.key);
    ASSERT_TRUE(speed_command_step(c.command, by_command)) << c.command;
    EXPECT_EQ(by_key, c.step) << char(c.key);
    EXPECT_EQ(by_command, c.step) << c.command;
  }
  int untouched = 99;
  for (uint16_t other : {uint16_t{'a'}, KEY_F2, uint16_t{'0'}})
    EXPECT_FALSE(speed_key_step(other, untouched)) << other;
  // Keys and commands are separate sets: the '+' that works as a key is refused as a command.
  for (uint16_t other : {uint16_t{'+'}, CMD_FILL_RECT, CMD_WAIT_SOUND})
    EXPECT_FALSE(speed_command_step(other, untouched)) << other;
  EXPECT_EQ(untouched, 99);
}

}  // namespace
