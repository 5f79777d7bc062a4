// Damaged films: each is read as far as it goes and names what stops it,
// without reading, allocating or waiting past what the file really holds.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "common/format/animation_format.h"
#include "programs/inspect/inspect_film.h"
#include "programs/inspect/reports.h"
#include "tests/inspect/inspect_fixture.h"

namespace {

using inspect::Stage;
using nlohmann::json;

// One 4 x 2 picture, a list of four entries, one clip of 133 bytes:
// header 0-905, picture 906-917, list 918-925, clip record 926-930, clip
// data 931-1063.
zmw::AnimationV3 small_film() {
  zmw::AnimationV3 a;
  a.title = "SMALL";
  a.pictures = {zmw::solid_picture(4, 2, 1)};
  // The second 0 is the operand of CMD_SOUND_ONCE, clip 0, and not a picture.
  a.frames = {0, CMD_SOUND_ONCE, 0, CMD_END};
  // The 133 bytes are a 26-byte voice header, 4 bytes of block head, 2 for rate and packing, 100
  // samples and 1 end byte. The offsets in the cut cases rest on this size.
  a.clips = {
      {zmw::VoiceClipBuilder().voice(131, 0, zmw::square_wave(100, 4)).end().bytes(), 0, {}}};
  return a;
}

// Keeps bytes 0 to length - 1. A cut at 912 leaves the 4-byte picture record at 906 and two of its
// eight pixels; a cut at 1000 leaves 1000 - 931 = 69 bytes of the clip.
std::string cut(const std::string& film, size_t length) { return film.substr(0, length); }

struct Damage {
  const char* what;
  // Called in the test body, so a film is built only when its own case runs and each case changes
  // a fresh copy.
  std::function<std::string()> film;
  Stage stage;
  const char* code;
  const char* message_part;  // names where the damage is
};

class DamagedFilm : public ::testing::TestWithParam<Damage> {};

// Looks at the first problem only, since that is what stopped the reading, and then asks for the
// same facts in the JSON report.
TEST_P(DamagedFilm, NamesTheProblemAndCannotBePlayed) {
  const Damage& d = GetParam();
  InspectFolder dir;
  const inspect::FilmReport r = dir.inspect("FILM.ZM", d.film());
  // Must end the test when there is no problem, because front() on an empty list is undefined.
  ASSERT_TRUE(inspect::has_problems(r)) << d.what;
  const inspect::Problem& p = r.problems.front();
  EXPECT_EQ(p.code, d.code) << d.what << ": " << p.message;
  EXPECT_EQ(p.stage, d.stage) << d.what;
  EXPECT_NE(p.message.find(d.message_part), std::string::npos) << d.what << ": " << p.message;
  EXPECT_EQ(r.playing_time.ending, inspect::Ending::NOT_PLAYED) << d.what;

  // at() throws when a key is missing, so a renamed or dropped field fails the test too.
  const json f = json::parse(inspect::json_report({r})).at("films").at(0);
  EXPECT_EQ(f.at("playable"), false);
  EXPECT_EQ(f.at("problems").at(0).at("code"), d.code);
  EXPECT_EQ(f.at("problems").at(0).at("stage"), inspect::stage_name(d.stage));
  // A film that cannot be played has no time, and the JSON says null, not 0.
  EXPECT_EQ(f.at("playing_time").at("milliseconds"), nullptr);
}

// Has static storage, so the lambdas below use it without a capture. They cut or change copies and
// leave this one as it is.
const std::string SMALL = zmw::write_v3(small_film());

// The header takes 815 bytes and the one screen 64000, so the cut at 100 falls in the header and
// the cut at 30000 in the screen.
zmw::AnimationV2 small_v2() {
  zmw::AnimationV2 a;
  a.screens = {zmw::Bytes(64000, 3)};
  a.frames = {0, CMD_END};
  return a;
}

const Damage DAMAGES[] = {
    {"empty", [] { return std::string(); }, Stage::LOADER, "cut_short", "empty"},
    {"inside the header", [] { return cut(SMALL, 500); }, Stage::LOADER, "cut_short",
     "header (500 bytes of 906)"},
    {"inside a picture record", [] { return cut(SMALL, 908); }, Stage::LOADER, "cut_short",
     "record of picture 0"},
    {"inside a picture's pixels", [] { return cut(SMALL, 912); }, Stage::LOADER, "cut_short",
     "pixels of picture 0"},
    {"inside the frame list", [] { return cut(SMALL, 920); }, Stage::LOADER, "cut_short",
     "frame list (8 bytes from offset 918)"},
    {"inside a clip record", [] { return cut(SMALL, 928); }, Stage::LOADER, "cut_short",
     "record of clip 0"},
    {"inside a clip", [] { return cut(SMALL, 1000); }, Stage::LOADER, "cut_short",
     "clip 0 claims 133 bytes from offset 931, but the file holds only 69"},
    {"a clip length far beyond the end",
     [] {
       zmw::AnimationV3 a = small_film();
       // The record claims far more than the 133 bytes that follow. Added to offset 931 in 32 bits
       // the length would wrap round to 915, which lies inside the 1064-byte file, so the check
       // must not rely on such a sum.
       a.clips[0].length = 0xFFFFFFF0u;
       return zmw::write_v3(a);
     },
     Stage::LOADER, "cut_short", "claims 4294967280 bytes"},
    {"a picture count beyond the pictures",
     [] {
       zmw::AnimationV3 a = small_film();
       // After the one real picture the reader comes to the frame list at offset 918 and takes its
       // first two words as width and height. Read as signed, 0xFFF3 is 65523 - 65536 = -13.
       a.picture_count = 900;
       return zmw::write_v3(a);
     },
     // Picture 1's record is read from the frame list: 0 x 0xFFF3.
     Stage::LOADER, "bad_picture_size", "picture 1 claims 0 x -13"},
    {"an unknown version",
     [] {
       std::string f = SMALL;
       f[0] = 7;
       return f;
     },
     Stage::LOADER, "unknown_version", "version 7"},
    {"no pictures",
     [] {
       zmw::AnimationV3 a = small_film();
       a.picture_count = 0;
       return zmw::write_v3(a);
     },
     Stage::LOADER, "no_pictures", "no pictures"},
    {"an empty frame list",
     [] {
       zmw::AnimationV3 a = small_film();
       a.frame_list_length = 0;
       return zmw::write_v3(a);
     },
     Stage::LOADER, "no_frames", "empty"},
    {"a list longer than the format allows",
     [] {
       zmw::AnimationV3 a = small_film();
       // The file holds only four entries, yet the expected code is not cut_short: the limit has
       // to be checked before the bytes are counted.
       a.frame_list_length = 40000;
       return zmw::write_v3(a);
     },
     Stage::LOADER, "frame_list_too_long", "40000"},
    {"too many clips",
     [] {
       zmw::AnimationV3 a = small_film();
       // As with the long list, the count itself is refused before the reader looks for clips that
       // are not there.
       a.sound_count = 202;
       return zmw::write_v3(a);
     },
     Stage::LOADER, "too_many_clips", "202"},
    {"a picture of width 0",
     [] {
       zmw::AnimationV3 a = small_film();
       a.pictures[0] = zmw::Picture{0, 2, {}};
       return zmw::write_v3(a);
     },
     Stage::LOADER, "bad_picture_size", "0 x 2"},
    {"an author check that does not match",
     [] {
       zmw::AnimationV3 a = small_film();
       a.author = "Someone";
       a.author_check_value = 1234;
       return zmw::write_v3(a);
     },
     Stage::LOADER, "author_check", "author"},
    {"a clip of 0 bytes",
     [] {
       zmw::AnimationV3 a = small_film();
       a.clips[0].data.clear();
       return zmw::write_v3(a);
     },
     Stage::LOADER, "clip_empty", "clip 0"},
    {"version 2 with an unknown screen format",
     [] {
       // Version 2 films are judged by the converter's rules, so most of these cases expect
       // Stage::CONVERTER where a version 3 film expects Stage::LOADER.
       zmw::AnimationV2 a = small_v2();
       a.screen_format = 5;
       return zmw::write_v2(a);
     },
     Stage::CONVERTER, "bad_screen_format", "screen format 5"},
    {"version 2 with an empty list",
     [] {
       zmw::AnimationV2 a = small_v2();
       a.frames.clear();
       return zmw::write_v2(a);
     },
     Stage::CONVERTER, "no_frames", "empty"},
    {"version 2 cut inside its screens", [] { return cut(zmw::write_v2(small_v2()), 30000); },
     Stage::CONVERTER, "cut_short", "the file has 30000"},
    {"version 2 cut inside its header", [] { return cut(zmw::write_v2(small_v2()), 100); },
     Stage::CONVERTER, "cut_short", "header (100 of 815"},
    {"version 2 without screens",
     [] {
       // The exception among the version 2 cases: a film without screens is expected to be stopped
       // at the loader's stage.
       zmw::AnimationV2 a = small_v2();
       a.screens.clear();
       return zmw::write_v2(a);
     },
     Stage::LOADER, "no_pictures", "no screens"},
    {"version 1 cut inside its list",
     [] {
       zmw::AnimationV1 a;
       a.screens = {zmw::Bytes(10, 1)};
       a.frames = {1, 1, 1, 1};
       // The header is 792 bytes and the ten-byte screen still fills 64000 in the file, so the
       // film ends two bytes into its four-entry list.
       return cut(zmw::write_v1(a), 792 + 64000 + 2);
     },
     Stage::CONVERTER, "cut_short", "zmconv12"},
    {"version 1 with more screens than the converter takes",
     [] {
       zmw::AnimationV1 a;
       a.screens = std::vector<zmw::Bytes>(21, zmw::Bytes(10, 1));
       a.frames = {1};
       return zmw::write_v1(a);
     },
     Stage::CONVERTER, "too_many_screens", "21 screens"},
};

// GoogleTest wants unique names of letters and digits, so two descriptions must differ in more
// than punctuation or case_name makes them the same.
INSTANTIATE_TEST_SUITE_P(Inspect, DamagedFilm, ::testing::ValuesIn(DAMAGES),
                         [](const auto& test) { return case_name(test.param.what); });

struct Flaw {
  const char* what;
  std::vector<uint16_t> frames;
  std::string tail;  // bytes after the last clip
  const char* code;
};

class FlawedFilm : public ::testing::TestWithParam<Flaw> {};

// Films that still play, though not all as written.
TEST_P(FlawedFilm, IsPlayableWithAWarning) {
  const Flaw& w = GetParam();
  zmw::AnimationV3 a = small_film();
  // Only the frame list changes; the picture and the clip stay sound, so a warning can come only
  // from the list or the tail.
  a.frames = w.frames;
  InspectFolder dir;
  const inspect::FilmReport r = dir.inspect("FILM.ZM", zmw::write_v3(a) + w.tail);
  EXPECT_FALSE(inspect::has_problems(r)) << w.what;
  // Comparing the whole list also rules out a second warning beside the expected one.
  EXPECT_EQ(codes_of(r.warnings), std::vector<std::string>{w.code}) << w.what;
}

// run_words ends its text with a zero word, so the text without one is spelled letter by letter.
// The film has clip 0 only, which makes clip 3 missing, and 41 letters are one too many for a line
// of 40.
const Flaw FLAWS[] = {
    {"a wait cut by the end of the list", {0, CMD_END, CMD_WAIT}, "", "command_cut"},
    {"a text without its zero word", joined({{0, CMD_END, CMD_TEXT}, {'A', 'B'}}), "",
     "command_cut"},
    {"a clip the film does not have", {0, CMD_SOUND_LOOP, 3, CMD_END}, "", "clip_missing"},
    {"a text longer than the line",
     joined({{0, CMD_TEXT}, run_words(std::string(41, 'X')), {CMD_END}}), "", "text_too_long"},
    {"bytes after the last clip", {0, CMD_END}, "JUNK", "trailing_bytes"},
};

// A chain that cannot go on (its film is not there, or the player refuses
// the name): the film plays up to it and the viewer goes on with the next
// one, so each is a warning in both forms, and the film is timed to it.
TEST(ChainThatCannotGoOn, IsAWarningAndTheFilmPlaysToIt) {
  // The stage tells the two causes apart: LOADER for a name that is fine but has no film, PLAYER
  // for a name that is refused, whether for its path or for its twelve letters.
  const struct {
    const char* name;
    Stage stage;
    const char* code;
  } cases[] = {
      {"GONE", Stage::LOADER, "chain_missing"},
      {"..\\OTHER", Stage::PLAYER, "chain_refused"},
      {"TWELVELETTER", Stage::PLAYER, "chain_refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zmw::AnimationV3 a = small_film();
    a.frames = joined({{0, CMD_CHAIN}, run_words(c.name)});
    // A fresh folder holds FILM.ZM alone, so GONE cannot be found by accident.
    InspectFolder dir;
    const inspect::FilmReport r = dir.inspect("FILM.ZM", zmw::write_v3(a));
    EXPECT_FALSE(inspect::has_problems(r));
    // Must stop here on a mismatch, as warnings[0] is read below.
    ASSERT_EQ(codes_of(r.warnings), std::vector<std::string>{c.code});
    EXPECT_EQ(r.warnings[0].stage, c.stage);
    EXPECT_NE(r.warnings[0].message.find(c.name), std::string::npos) << r.warnings[0].message;
    // Picture 0 takes the default 100 ms, and the chain that fails adds nothing.
    EXPECT_EQ(r.playing_time.milliseconds, 100u);
    const std::string text = inspect::text_report(r);
    EXPECT_NE(text.find("  Warning: " + r.warnings[0].message + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Problem:"), std::string::npos) << text;
    const json f = json::parse(inspect::json_report({r})).at("films").at(0);
    EXPECT_EQ(f.at("playable"), true);
    EXPECT_TRUE(f.at("problems").empty());
    EXPECT_EQ(f.at("warnings").at(0).at("code"), c.code);
    EXPECT_EQ(f.at("warnings").at(0).at("stage"), inspect::stage_name(c.stage));
  }
}

INSTANTIATE_TEST_SUITE_P(Inspect, FlawedFilm, ::testing::ValuesIn(FLAWS),
                         [](const auto& test) { return case_name(test.param.what); });

}  // namespace
