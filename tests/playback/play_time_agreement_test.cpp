// The inspector's playing time is the time the player really takes: the
// same lists played on the machine, with an exact delay, at the default speed.
#include <gtest/gtest.h>

#include "common/format/animation_format.h"
#include "programs/inspect/play_time.h"
#include "tests/playback/playback_fixture.h"
#include "viewer/playback/player.h"
#include "viewer/playback/timing.h"

namespace {

class PlayTimeAgreement : public PlaybackTest {};

// What the platform's calls around one entry may cost on top of the waits.
constexpr Nanos SLACK_PER_ENTRY = NS_PER_MS / 4;

std::vector<uint8_t> list_bytes(const std::vector<uint16_t>& entries) {
  std::vector<uint8_t> bytes(entries.size() * 2);
  for (size_t i = 0; i < entries.size(); ++i) write_le16(bytes.data() + 2 * i, entries[i]);
  return bytes;
}

struct Film {
  const char* what;
  std::vector<uint16_t> frames;
  PlayResult result;
};

TEST_F(PlayTimeAgreement, InspectorTimesTheListsAsThePlayerPlaysThem) {
  const Film films[] = {
      {"a repeat", {CMD_LOOP_START, 2, 5, CMD_LOOP_END, CMD_END}, PLAY_ENDED},
      {"speeds, a wait and a picture the film lacks",
       {CMD_SPEED_SLOWEST, 0, CMD_SPEED_FASTER, 1, CMD_WAIT, 30, CMD_SPEED_DEFAULT, 2, 9,
        CMD_SPEED_SLOWER, 3, CMD_END},
       PLAY_ENDED},
      {"a repeat of waits that ends in a chain",
       list({{0, CMD_LOOP_START, 3, 1, CMD_WAIT, 5, CMD_LOOP_END, CMD_CHAIN}, words("X"), {0}}),
       PLAY_CHAIN},
      {"an end after the sound with no clip playing", {0, 1, CMD_END_AFTER_SOUND}, PLAY_ENDED},
  };
  for (const Film& f : films) {
    SetUp();
    timing.delay_factor = 1.0f;
    change_speed(SPEED_TO_DEFAULT);
    const inspect::PlayingTime expected = inspect::playing_time(list_bytes(f.frames), 6, {});
    ASSERT_EQ(expected.ending,
              f.result == PLAY_CHAIN ? inspect::Ending::CHAINS : inspect::Ending::ENDS)
        << f.what;
    ASSERT_GT(expected.milliseconds, 0u) << f.what;
    // The inspector leaves the speed as it found it.
    EXPECT_EQ(timing.speed_index, DEFAULT_SPEED_INDEX) << f.what;
    install(numbered_pictures(6, f.frames));
    const Nanos start = clock_now();
    EXPECT_EQ(play_animation(), f.result) << f.what;
    const Nanos played = clock_now() - start;
    const auto expected_ns = static_cast<Nanos>(expected.milliseconds) * NS_PER_MS;
    EXPECT_GE(played, expected_ns) << f.what;
    EXPECT_LT(played, expected_ns + SLACK_PER_ENTRY * 64) << f.what;
    TearDown();
  }
}

}  // namespace
