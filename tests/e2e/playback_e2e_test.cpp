// The viewer plays the film named on its command line, headless and in
// simulated time: the dumps taken during playback show the pictures the
// frame list puts up, and the run ends, with status 0, at the script's quit
// or when the script has run out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"

namespace {

// Colours far apart, so a wrong index or palette cannot pass.
zmw::Bytes film_palette() {
  zmw::Bytes p(ZM_PALETTE_SIZE);
  for (size_t i = 0; i < 256; ++i) {
    p[3 * i] = static_cast<uint8_t>((i * 7) % 64);
    p[3 * i + 1] = static_cast<uint8_t>((i * 13 + 5) % 64);
    p[3 * i + 2] = static_cast<uint8_t>((i * 29 + 11) % 64);
  }
  return p;
}

// A full screen in four coloured quarters, then, after a 3 s wait, a small
// patterned picture over its middle; the film waits for a key and ends.
struct Film {
  zmw::AnimationV3 animation;
  Film() {
    zmw::Picture quarters{320, 200, {}};
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x)
        quarters.pixels.push_back(uint8_t(10 + (x / 160) + 2 * (y / 100)));
    }
    animation.palette = film_palette();
    animation.pictures = {quarters, zmw::pattern_picture(81, 51, 100)};
    animation.frames = {0, CMD_WAIT, 300, 1, CMD_WAIT_KEY, CMD_END};
  }
  Screen13 after(size_t pictures) const {
    Screen13 s;
    for (size_t i = 0; i < pictures; ++i) s.draw_centred(animation.pictures[i]);
    return s;
  }
};

class CommandLinePlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
    write_file(dir_.path("FILM.ZM"), zmw::write_v3(film_.animation));
  }
  RunResult play(const std::string& script, const std::vector<std::string>& extra_args) {
    write_file(dir_.path("play.txt"), script);
    std::vector<std::string> args = {"--display=none", "--clock=sim", "--script=play.txt"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    return run_program(built_program("zmview"), args, dir_.path(""),
                       {"XDG_CONFIG_HOME=" + dir_.path("cfg")});
  }
  FilmFolder dir_;
  Film film_;
};

// The film's first picture is up by about 1 s of machine time and its wait
// lasts some 3.7 s (with the calibrated delay factor); the dumps are taken
// well inside each stretch.
constexpr const char* DURING_FIRST = "wait 2500\n";
constexpr const char* DURING_SECOND = "wait 3500\n";

struct ArgumentCase {
  const char* name;
  std::string argument;  // "@" stands for the folder's host path
};

TEST_F(CommandLinePlayback, TheFilmPlaysAndTheRunEndsWhenTheScriptRunsOut) {
  const ArgumentCase cases[] = {
      {"plain name", "FILM"},
      {"lower case, another extension", "film.xyz"},
      {"host path of the file", "@/FILM.ZM"},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string argument = c.argument;
    if (argument[0] == '@') argument = dir_.path("") + argument.substr(2);
    RunResult r = play(std::string(DURING_FIRST) + "dump-png first.png\ndump-dac first.txt\n" +
                           DURING_SECOND + "dump-png second.png\n",
                       {argument});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    RgbImage first, second;
    ASSERT_TRUE(read_png(dir_.path("first.png"), first));
    ASSERT_TRUE(read_png(dir_.path("second.png"), second));
    EXPECT_EQ(pixels_differing(first, film_.after(1), film_.animation.palette), 0);
    EXPECT_EQ(pixels_differing(second, film_.after(2), film_.animation.palette), 0);
    EXPECT_EQ(read_text(dir_.path("first.txt")), dac_lines(film_.animation.palette));
    // Only leaving the browser with Esc writes the settings.
    EXPECT_FALSE(file_exists(dir_.path("cfg/zmview/ZMVIEW.CFG")));
  }
}

TEST_F(CommandLinePlayback, QuitSwitchesOffAtOnce) {
  RunResult r = play(std::string(DURING_FIRST) +
                         "dump-png first.png\nquit\ndump-text same-moment.txt\n"
                         "wait 10\ndump-text later.txt\n",
                     {"FILM"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  RgbImage first;
  ASSERT_TRUE(read_png(dir_.path("first.png"), first));
  EXPECT_EQ(pixels_differing(first, film_.after(1), film_.animation.palette), 0);
  EXPECT_FALSE(file_exists(dir_.path("same-moment.txt")));
  EXPECT_FALSE(file_exists(dir_.path("later.txt")));
  EXPECT_FALSE(file_exists(dir_.path("cfg/zmview/ZMVIEW.CFG")));
}

// A folder in the argument is entered whether or not a film is named with
// it, and the browser lists that folder afterwards.
TEST_F(CommandLinePlayback, TheBrowserListsTheFolderTheArgumentSelected) {
  ASSERT_TRUE(make_folder(dir_.path("sub")));
  ASSERT_TRUE(move_file(dir_.path("FILM.ZM"), dir_.path("sub/FILM.ZM")));
  const struct {
    std::string argument;
    bool plays;
  } cases[] = {{"sub\\FILM", true}, {"sub", false}, {"sub\\", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // Enter ends the film's wait for a key, and the film ends.
    std::string script = std::string(DURING_FIRST) + "dump-png first.png\n";
    if (c.plays) script += std::string(DURING_SECOND) + "key ENTER\nwait 2000\n";
    RunResult r = play(script + "dump-text browser.txt\n", {c.argument});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    RgbImage first;
    ASSERT_TRUE(read_png(dir_.path("first.png"), first));
    if (c.plays) {
      EXPECT_EQ(pixels_differing(first, film_.after(1), film_.animation.palette), 0);
    } else {
      EXPECT_EQ(first.width, 640);  // still the text screen
    }
    std::vector<std::string> rows = lines_of(read_text(dir_.path("browser.txt")));
    ASSERT_EQ(rows.size(), 25u);
    size_t size = zmw::write_v3(film_.animation).size();
    EXPECT_EQ(rows[5].rfind("     │ " + listed_file("FILM", size) + " │", 0), 0u) << rows[5];
    EXPECT_EQ(rows[6].rfind("     │ " + listed_directory("..") + " │", 0), 0u) << rows[6];
    EXPECT_NE(rows[22].find("\\SUB "), std::string::npos) << rows[22];
  }
}

}  // namespace
