// The playing time at the default speed, walked as the player walks the list.
#include "programs/inspect/play_time.h"

#include <gtest/gtest.h>

#include "common/format/animation_format.h"
#include "tests/inspect/inspect_fixture.h"

namespace {

using inspect::Ending;

std::vector<uint8_t> list_bytes(const std::vector<uint16_t>& entries) {
  std::vector<uint8_t> bytes(entries.size() * 2);
  // Entries are stored low byte first, as in a film file: 300, or 0x012C, becomes 2C 01.
  for (size_t i = 0; i < entries.size(); ++i) write_le16(bytes.data() + 2 * i, entries[i]);
  return bytes;
}

struct Case {
  const char* what;
  std::vector<uint16_t> list;
  uint32_t pictures;
  // Length of each clip in milliseconds, by clip number; an empty optional stands for a clip that
  // never ends.
  std::vector<std::optional<uint64_t>> clips;
  Ending ending;
  uint64_t ms;  // checked for an end or a chain
  // This and the next field have defaults, so a row without a chain or a key wait can stop after
  // ms.
  std::string chain_to = "";
  bool waits_for_key = false;
};

class PlayTime : public ::testing::TestWithParam<Case> {};

// The walk gets only the raw list, the number of pictures and the clip lengths, so no film has to
// be written.
TEST_P(PlayTime, IsTheSumOfTheWaitsAsThePlayerMakesThem) {
  const Case& c = GetParam();
  const inspect::PlayingTime t = inspect::playing_time(list_bytes(c.list), c.pictures, c.clips);
  ASSERT_EQ(t.ending, c.ending) << c.what;
  // An ENDLESS or UNKNOWN walk has no total to compare, and the 0 in those rows is only a filler.
  if (c.ending == Ending::ENDS || c.ending == Ending::CHAINS) {
    EXPECT_EQ(t.milliseconds, c.ms) << c.what;
  }
  EXPECT_EQ(t.chain_to, c.chain_to) << c.what;
  EXPECT_EQ(t.waits_for_key, c.waits_for_key) << c.what;
}

const std::optional<uint64_t> NEVER_ENDS = std::nullopt;

// A repeat of 65536 passes over 400 entries: more than the walk follows.
std::vector<uint16_t> too_long_to_follow() {
  // 65535 means 65536 passes, and over 400 entries that makes 26214400 steps. The same count over
  // a single picture is still followed to its end, in a row of the table below.
  std::vector<uint16_t> list = {CMD_LOOP_START, 65535};
  list.insert(list.end(), 400, CMD_NOTHING);
  list.insert(list.end(), {CMD_LOOP_END, CMD_END});
  return list;
}

// At the default speed a picture takes 100 ms, so a repeat of 2 plays three passes and takes 300.
// Clips run beside the list: one of 700 ms started after the first picture ends at 100 + 700 =
// 800, while one started at 0 ends at 700, with the picture shown meanwhile adding nothing. In the
// speed row each number of the sum is the wait before one picture, from 250 at the slowest to 0 at
// the fastest.
const Case CASES[] = {
    {"pictures only go round for ever", {0, 1, 2}, 3, {}, Ending::ENDLESS, 0},
    {"a list of commands alone goes round for ever", {CMD_KEYS_OFF}, 1, {}, Ending::ENDLESS, 0},
    {"a repeat plays its section count + 1 times",
     {CMD_LOOP_START, 2, 5, CMD_LOOP_END, CMD_END},
     6,
     {},
     Ending::ENDS,
     300},
    {"the longest repeat is followed to its end",
     {CMD_LOOP_START, 65535, 0, CMD_LOOP_END, CMD_END},
     1,
     {},
     Ending::ENDS,
     6553600},
    {"a wait is count x 10 ms", {CMD_WAIT, 300, CMD_END}, 1, {}, Ending::ENDS, 3000},
    {"pictures the film lacks take no time", {0, 9, CMD_END}, 1, {}, Ending::ENDS, 100},
    {"speed commands move the wait before each picture",
     {CMD_SPEED_SLOWEST, 0, CMD_SPEED_FASTER, 0, CMD_SPEED_DEFAULT, 0, CMD_SPEED_FASTEST, 0,
      CMD_SPEED_SLOWER, 0, CMD_END},
     1,
     {},
     Ending::ENDS,
     250 + 200 + 100 + 0 + 5},
    {"a wait for the clip lasts the clip",
     {0, CMD_SOUND_ONCE, 0, CMD_WAIT_SOUND, CMD_END},
     1,
     {700},
     Ending::ENDS,
     800},
    {"the end after the sound waits for it",
     {CMD_SOUND_ONCE, 0, 0, CMD_END_AFTER_SOUND},
     1,
     {700},
     Ending::ENDS,
     700},
    // Started at 0, ended at 300 and started again by the wait's keep-alive;
    // the wait ends at 500 and the clip at 600.
    {"a looping clip is started again by the waits",
     {CMD_SOUND_LOOP, 0, CMD_WAIT, 50, CMD_WAIT_SOUND, CMD_END},
     1,
     {300},
     Ending::ENDS,
     600},
    {"a clip the film lacks plays nothing",
     {CMD_SOUND_ONCE, 5, CMD_WAIT_SOUND, CMD_END},
     1,
     {},
     Ending::ENDS,
     0},
    {"waiting for a clip that never ends has no end",
     {CMD_SOUND_ONCE, 0, CMD_WAIT_SOUND, CMD_END},
     1,
     {NEVER_ENDS},
     Ending::UNKNOWN,
     0},
    {"a wait for a key is left out and said",
     {CMD_WAIT_KEY, 0, CMD_END},
     1,
     {},
     Ending::ENDS,
     100,
     "",
     true},
    {"a chain ends the walk",
     joined({{0, CMD_CHAIN}, run_words("NX")}),
     1,
     {},
     Ending::CHAINS,
     100,
     "NX"},
    {"a refused chain ends the film",
     joined({{0, CMD_CHAIN}, run_words("A.B")}),
     1,
     {},
     Ending::ENDS,
     100},
    {"a chain without its zero word does nothing", {0, CMD_CHAIN, 'N'}, 1, {}, Ending::ENDLESS, 0},
    {"a list too long to follow has no known end", too_long_to_follow(), 1, {}, Ending::UNKNOWN, 0},
    {"an end after a cut command is still reached",
     {0, CMD_END, CMD_WAIT},
     1,
     {},
     Ending::ENDS,
     100},
};

// The test names come from the descriptions, so each must stay unique once its spaces and signs
// are dropped.
INSTANTIATE_TEST_SUITE_P(Inspect, PlayTime, ::testing::ValuesIn(CASES),
                         [](const auto& test) { return case_name(test.param.what); });

}  // namespace
