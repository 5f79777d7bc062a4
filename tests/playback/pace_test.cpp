// The speed table's pace on a machine whose delay is exact: the calibration
// against the DOS clock must find nothing to correct, whatever the phase of
// the timer tick it starts in.
#include <gtest/gtest.h>

#include "common/format/animation_format.h"
#include "platform/bios/bios.h"
#include "tests/playback/playback_fixture.h"
#include "viewer/playback/player.h"
#include "viewer/playback/timing.h"

namespace {

class PaceTest : public PlaybackTest {};

constexpr uint8_t TEN_A_SECOND_INDEX = 8;
constexpr Nanos PICTURE_GAP = 100 * NS_PER_MS;
constexpr uint16_t WAIT_HUNDREDTHS = 100;
constexpr Nanos WAIT_LENGTH = 1000 * NS_PER_MS;
// What platform calls between two pictures may cost.
constexpr Nanos SLACK = NS_PER_MS;
constexpr int PHASES = 12;

TEST_F(PaceTest, CalibratedSpeedShowsTenPicturesASecondAndWaitsInHundredths) {
  for (int phase = 0; phase < PHASES; ++phase) {
    SetUp();
    // Start at every part of a tick, so no tick edge is missed.
    clock_wait_until(clock_now() + BIOS_TICK_NS * phase / PHASES);
    calibrate_delay();
    EXPECT_EQ(timing.delay_factor, 1.0f) << "phase " << phase;
    timing.speed_index = TEN_A_SECOND_INDEX;
    timing.speed_value = SPEED_TABLE[TEN_A_SECOND_INDEX];
    install(numbered_pictures(3, {0, 1, 2, CMD_WAIT, WAIT_HUNDREDTHS, CMD_END}));
    const Nanos start = clock_now();
    EXPECT_EQ(play_animation(), PLAY_ENDED);
    const std::vector<Nanos> times = draw_times();
    ASSERT_EQ(times.size(), 3u);
    Nanos previous = start;
    for (Nanos t : times) {
      EXPECT_GE(t - previous, PICTURE_GAP) << "phase " << phase;
      EXPECT_LT(t - previous, PICTURE_GAP + SLACK) << "phase " << phase;
      previous = t;
    }
    const Nanos waited = clock_now() - times.back();
    EXPECT_GE(waited, WAIT_LENGTH) << "phase " << phase;
    EXPECT_LT(waited, WAIT_LENGTH + SLACK) << "phase " << phase;
    TearDown();
  }
}

}  // namespace
