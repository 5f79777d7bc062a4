// The inspector's full answer, text and JSON, on one small film of each
// version.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/format/animation_format.h"
#include "programs/inspect/inspect_film.h"
#include "programs/inspect/reports.h"
#include "tests/inspect/inspect_fixture.h"

namespace {

using nlohmann::json;

// Three pictures, texts, a clip, a repeat and a chain to a film beside it.
std::string version_3_film() {
  zmw::AnimationV3 a;
  a.title = "Caf\x82";  // code page 437: e with acute
  a.author = "Me";
  a.author_check = true;
  // Two pictures of one size and a third of another, so that the text report has both a range,
  // 0-1, and a single line, 2.
  a.pictures = {zmw::solid_picture(16, 8, 1), zmw::solid_picture(16, 8, 2),
                zmw::pattern_picture(4, 3)};
  // Operands and letters count as entries: TEXT at 10 with five letters and the zero word runs to
  // 16, and CHAIN at 26 with NEXT and its zero word runs to 31, which makes 32 in all. The -30 is
  // stored as 65506 and must be read back as signed.
  a.frames = joined(
      {{0, CMD_WAIT, 300, CMD_POSITION, static_cast<uint16_t>(-30), 10, CMD_TEXT_STYLE, 38, 2, 15,
        CMD_TEXT},
       run_words("HELLO"),
       {1, 7, CMD_SOUND_ONCE, 0, CMD_WAIT_SOUND, CMD_LOOP_START, 1, 2, CMD_LOOP_END, CMD_CHAIN},
       run_words("NEXT")});
  // 4000 bytes at 8000 samples a second: half a second.
  a.clips = {
      {zmw::VoiceClipBuilder().voice(131, 0, zmw::square_wave(4000, 16)).end().bytes(), 0, {}}};
  return zmw::write_v3(a);
}

TEST(InspectVersions, Version3TextNamesEveryPartAndTimesTheFilmToItsChain) {
  InspectFolder dir;
  // The chained film must lie in the folder, or the report would carry a chain_missing warning.
  dir.put("NEXT.ZM", version_3_film());
  const inspect::FilmReport r = dir.inspect("FILM.ZM", version_3_film());
  // The picture step and its wait (100 + 3000 ms), picture 1 (100), picture 7
  // that is not there (0), the clip waited for (500) and picture 2 twice (200).
  const std::string expected = dir.folder().path("FILM.ZM") +
                               ": version 3\n"
                               "  Title: \"Café\"\n"
                               "  Author: \"Me\"\n"
                               "  Pictures: 3\n"
                               "    0-1       16 x 8\n"
                               "    2         4 x 3\n"
                               "  Frame list: 32 entries\n"
                               "    0     PICTURE 0\n"
                               "    1     WAIT 300\n"
                               "    3     POSITION -30,10\n"
                               "    6     TEXT_STYLE 38,2,15\n"
                               "    10    TEXT 36,3,15 \"HELLO\"\n"
                               "    17    PICTURE 1\n"
                               "    18    PICTURE 7 (not in the film: shows nothing)\n"
                               "    19    SOUND_ONCE 0\n"
                               "    21    WAIT_SOUND\n"
                               "    22    LOOP_START 1\n"
                               "    24    PICTURE 2\n"
                               "    25    LOOP_END\n"
                               "    26    CHAIN NEXT\n"
                               "  Clips: 1\n"
                               "    0  4033 bytes, 8000 Hz, pack 0, 4000 sound bytes, plays "
                               "0.500 s: VOICE END\n"
                               "  Playing time at the default speed: 3.900 s, then it goes on "
                               "with NEXT.ZM\n";
  // The whole text is compared, so spacing, order and wording are all fixed here. TEXT shows the
  // place the word takes, 36,3, and not the 38,2 given to TEXT_STYLE.
  EXPECT_EQ(inspect::text_report(r), expected);
  EXPECT_FALSE(inspect::has_problems(r));
}

TEST(InspectVersions, Version3JsonHoldsTheSameFactsInItsDocumentedShape) {
  InspectFolder dir;
  dir.put("NEXT.ZM", version_3_film());
  // The JSON is parsed before it is compared, so the order of keys and the spacing are free to
  // change, unlike in the text report.
  const json doc = json::parse(inspect::json_report({dir.inspect("FILM.ZM", version_3_film())}));
  // Must stop on a wrong size, because [] on a const json does not check its index.
  ASSERT_EQ(doc.at("films").size(), 1u);
  const json& f = doc["films"][0];
  EXPECT_EQ(f.at("path"), dir.folder().path("FILM.ZM"));
  EXPECT_EQ(f.at("version"), 3);
  EXPECT_EQ(f.at("playable"), true);
  EXPECT_EQ(f.at("title"), "Café");
  EXPECT_EQ(f.at("author"), "Me");
  // A version 3 film holds pictures and no screens, so the count is null and not 0.
  EXPECT_EQ(f.at("screen_count"), nullptr);
  EXPECT_EQ(f.at("pictures"), json::parse(R"([{"width":16,"height":8},{"width":16,"height":8},
                                               {"width":4,"height":3}])"));
  EXPECT_EQ(f.at("frame_list_length"), 32);
  const json& frames = f.at("frames");
  // The 32 entries make 13 items, as operands and letters belong to their command.
  ASSERT_EQ(frames.size(), 13u);
  EXPECT_EQ(frames[0], json::parse(R"({"index":0,"line":"PICTURE 0","picture":0,"shown":true})"));
  // The index is the place in the frame list and not the number of the item: item 2 starts at
  // entry 3, after PICTURE 0 and the two entries of WAIT 300.
  EXPECT_EQ(frames[2], json::parse(R"({"index":3,"line":"POSITION -30,10","command":"POSITION",
                                       "code":65514,"complete":true,"operands":[-30,10]})"));
  EXPECT_EQ(frames[4], json::parse(R"({"index":10,"line":"TEXT 36,3,15 \"HELLO\"","command":"TEXT",
                                       "code":65512,"complete":true,"operands":[],"text":"HELLO",
                                       "column":36,"row":3,"colour":15})"));
  // Item 6 is picture 7, and the film has only pictures 0 to 2.
  EXPECT_EQ(frames[6].at("shown"), false);
  EXPECT_EQ(frames[12].at("name"), "NEXT");
  const json& clip = f.at("clips").at(0);
  EXPECT_EQ(clip.at("length"), 4033);
  // The header, two pictures of 4 + 128 bytes, one of 4 + 12 and 32 entries of two bytes give 906
  // + 264 + 16 + 64 = 1250. That is the end of the frame list, where the record of the clip
  // begins.
  EXPECT_EQ(clip.at("offset"), 906 + (4 + 128) * 2 + (4 + 12) + 32 * 2);
  // Time constant 131 means 1000000 / (256 - 131) = 8000 samples a second, so 4000 bytes last 500
  // ms.
  EXPECT_EQ(clip.at("rate"), 8000);
  EXPECT_EQ(clip.at("duration_ms"), 500);
  // Block offsets count from the start of the clip. VOICE follows the 26-byte header, and its
  // length of 4002 is 4000 samples and two bytes for rate and packing. With its 4-byte head it
  // ends at 26 + 4 + 4002 = 4032, where END takes the last of the 4033 bytes.
  EXPECT_EQ(clip.at("blocks"), json::parse(R"([{"offset":26,"type":1,"name":"VOICE","length":4002,
                                                 "time_constant":131,"rate":8000,"pack":0,
                                                 "data_bytes":4000},
                                                {"offset":4032,"type":0,"name":"END","length":0}])"));
  EXPECT_EQ(f.at("playing_time"), json::parse(R"({"ending":"chains","milliseconds":3900,
                                                  "chain_to":"NEXT","waits_for_key":false})"));
  EXPECT_EQ(f.at("problems"), json::array());
  EXPECT_EQ(f.at("warnings"), json::array());
}

TEST(InspectVersions, Version1ListIsShownAsTheConvertedListOverQuarterScreens) {
  InspectFolder dir;
  zmw::AnimationV1 a;
  a.title = "OLD";
  // Each screen is cut into four tiles of 160 x 100, so two screens make eight pictures. The first
  // digit of an entry picks the screen and the second the tile, both from 1: 14 becomes 0 x 4 + 3
  // = 3 and 21 becomes 1 x 4 + 0 = 4.
  a.screens = {zmw::Bytes(10, 1), zmw::Bytes(10, 2)};
  // Two-digit form: screen 1 tiles 1 and 4, screen 2 tiles 1 and 4, then 1,
  // which the conversion's arithmetic makes the end command.
  a.frames = {11, 14, 21, 24, 1};
  const inspect::FilmReport r = dir.inspect("OLD.ZM", zmw::write_v1(a));
  const std::string expected =
      dir.folder().path("OLD.ZM") +
      ": version 1\n"
      "  Title: \"OLD\"\n"
      "  Screens: 2, screen format 1\n"
      "  Pictures: 8\n"
      "    0-7       160 x 100\n"
      "  Frame list: 5 entries\n"
      "    0     PICTURE 0\n"
      "    1     PICTURE 3\n"
      "    2     PICTURE 4\n"
      "    3     PICTURE 7\n"
      "    4     END\n"
      "  Playing time at the default speed: 0.400 s, then the film ends\n"
      "  Warning: version 1: zmconv12 must make it version 2 before the viewer can play it\n";
  EXPECT_EQ(inspect::text_report(r), expected);
  // The need for conversion is only a warning, so the film still gets its list and its time, four
  // pictures of 100 ms.
  EXPECT_FALSE(inspect::has_problems(r));
}

TEST(InspectVersions, Version2JsonCountsSixteenTilesAndTheSpeedCommands) {
  InspectFolder dir;
  zmw::AnimationV2 a;
  // This format cuts a screen into four by four tiles, each 320 / 4 = 80 wide and 200 / 4 = 50
  // high.
  a.screen_format = 2;
  a.title = "TWO";
  a.author = "AUTH";
  a.screens = {zmw::Bytes(64000, 5)};
  // 15 is the last of the sixteen tiles. It stands before the speed command and so still has the
  // default wait.
  a.frames = {15, CMD_SPEED_SLOWEST, 0, 1, CMD_END};
  const json doc = json::parse(inspect::json_report({dir.inspect("TWO.ZM", zmw::write_v2(a))}));
  const json& f = doc.at("films").at(0);
  EXPECT_EQ(f.at("version"), 2);
  EXPECT_EQ(f.at("author"), "AUTH");
  EXPECT_EQ(f.at("screen_format"), 2);
  EXPECT_EQ(f.at("screen_count"), 1);
  EXPECT_EQ(f.at("picture_count"), 16);
  // Guards the unchecked [15] below.
  ASSERT_EQ(f.at("pictures").size(), 16u);
  EXPECT_EQ(f.at("pictures")[15], json::parse(R"({"width":80,"height":50})"));
  EXPECT_EQ(f.at("frames")[1].at("command"), "SPEED_SLOWEST");
  // 100 ms before picture 15, then 250 ms before each of 0 and 1.
  EXPECT_EQ(f.at("playing_time").at("milliseconds"), 600);
  EXPECT_EQ(f.at("playing_time").at("ending"), "ends");
  // A version 2 film has no clips, but the key stays and holds an empty array, so a reader need
  // not test for it.
  EXPECT_EQ(f.at("clips"), json::array());
}

TEST(InspectVersions, Version1PlainListWithACutRepeatPlaysForEver) {
  InspectFolder dir;
  zmw::AnimationV1 a;
  a.title = "PLAIN";
  // In plain form an entry stands for a whole screen, so this one screen gives picture 0 and
  // nothing else.
  a.screens = {zmw::Bytes(10, 1)};
  // Plain form: 3 is picture 2 (not there), 1 is picture 0, and 0 becomes a
  // repeat start whose count would lie past the end of the list.
  a.frames = {3, 1, 0};
  const inspect::FilmReport r = dir.inspect("PLAIN.ZM", zmw::write_v1(a));
  // Three items must be there before they are read by number.
  ASSERT_EQ(r.frames.size(), 3u);
  EXPECT_EQ(r.frames[0].line, "PICTURE 2 (not in the film: shows nothing)");
  EXPECT_EQ(r.frames[2].line, "LOOP_START (cut by the end of the list)");
  // The cut repeat does nothing and no end command follows, so the list starts over again and
  // again.
  EXPECT_EQ(r.playing_time.ending, inspect::Ending::ENDLESS);
  // The order counts as well: the warning about the version comes before the one about the list.
  EXPECT_EQ(codes_of(r.warnings), (std::vector<std::string>{"needs_conversion", "command_cut"}));
  EXPECT_FALSE(inspect::has_problems(r));
}

}  // namespace
