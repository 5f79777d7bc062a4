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

// One run of the viewer in a folder of its own holding FILM.ZM.
class FilmRun {
 public:
  FilmRun() { write_file(dir.path("FILM.ZM"), zmw::write_v3(film.animation)); }
  RunResult play(const std::string& script, const std::string& argument) const {
    write_file(dir.path("play.txt"), script);
    return run_program(built_program("zmview"),
                       {"--display=none", "--clock=sim", "--script=play.txt", argument},
                       dir.path(""), {"XDG_CONFIG_HOME=" + dir.path("cfg")});
  }
  bool shows(const std::string& dump, size_t pictures) const {
    RgbImage image;
    return read_png(dir.path(dump), image) &&
           pixels_differing(image, film.after(pictures), film.animation.palette) == 0;
  }
  bool settings_written() const { return file_exists(dir.path("cfg/zmview/ZMVIEW.CFG")); }

  TempFolder dir;
  Film film;
};

bool have_viewer() { return file_exists(built_program("zmview")); }

// The film's first picture is up by about 1 s of machine time and its wait
// lasts some 3.7 s (with the calibrated delay factor); the dumps are taken
// well inside each stretch.
constexpr const char* DURING_FIRST = "wait 2500\n";
constexpr const char* DURING_SECOND = "wait 3500\n";

TEST(CommandLinePlayback, TheFilmPlaysAndTheRunEndsWhenTheScriptRunsOut) {
  if (!have_viewer()) GTEST_SKIP() << "zmview not built";
  const struct {
    const char* name;
    std::string argument;
    bool host_path;  // the argument is a path in the run's folder
  } cases[] = {
      {"plain name", "FILM", false},
      {"lower case, another extension", "film.xyz", false},
      {"host path of the file", "FILM.ZM", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilmRun run;
    RunResult r = run.play(std::string(DURING_FIRST) + "dump-png first.png\ndump-dac first.txt\n" +
                               DURING_SECOND + "dump-png second.png\n",
                           c.host_path ? run.dir.path(c.argument) : c.argument);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(run.shows("first.png", 1));
    EXPECT_TRUE(run.shows("second.png", 2));
    EXPECT_EQ(read_text(run.dir.path("first.txt")), dac_lines(run.film.animation.palette));
    // Only leaving the browser with Esc writes the settings.
    EXPECT_FALSE(run.settings_written());
  }
}

// The film's host name with or without its extension, in any script and
// with spaces, as a file manager or a shell hands it over.
TEST(CommandLinePlayback, AHostNameWithoutItsExtensionPlays) {
  if (!have_viewer()) GTEST_SKIP() << "zmview not built";
  const struct {
    std::string host_name, argument;
  } cases[] = {
      {"with space.ZM", "with space"},
      {"\u00fcn\u00efc\u00f6d\u00e9.zm", "\u00fcn\u00efc\u00f6d\u00e9"},
      {"Sunset.Zm", "Sunset"},
      {"sub/Long Name Film.zm", "sub/Long Name Film"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    FilmRun run;
    ASSERT_TRUE(make_folder(run.dir.path("sub")));
    ASSERT_TRUE(move_file(run.dir.path("FILM.ZM"), run.dir.path(c.host_name)));
    RunResult r = run.play(std::string(DURING_FIRST) + "dump-png first.png\n", c.argument);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(run.shows("first.png", 1));
  }
}

TEST(CommandLinePlayback, QuitSwitchesOffAtOnce) {
  if (!have_viewer()) GTEST_SKIP() << "zmview not built";
  FilmRun run;
  RunResult r = run.play(std::string(DURING_FIRST) +
                             "dump-png first.png\nquit\ndump-text same-moment.txt\n"
                             "wait 10\ndump-text later.txt\n",
                         "FILM");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(run.shows("first.png", 1));
  EXPECT_FALSE(file_exists(run.dir.path("same-moment.txt")));
  EXPECT_FALSE(file_exists(run.dir.path("later.txt")));
  EXPECT_FALSE(run.settings_written());
}

// A folder in the argument is entered whether or not a film is named with
// it, and the browser lists that folder afterwards.
TEST(CommandLinePlayback, TheBrowserListsTheFolderTheArgumentSelected) {
  if (!have_viewer()) GTEST_SKIP() << "zmview not built";
  const struct {
    std::string argument;
    bool plays;
  } cases[] = {{"sub\\FILM", true}, {"sub", false}, {"sub\\", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    FilmRun run;
    ASSERT_TRUE(make_folder(run.dir.path("sub")));
    ASSERT_TRUE(move_file(run.dir.path("FILM.ZM"), run.dir.path("sub/FILM.ZM")));
    // Enter ends the film's wait for a key, and the film ends.
    std::string script = std::string(DURING_FIRST) + "dump-png first.png\n";
    if (c.plays) script += std::string(DURING_SECOND) + "key ENTER\nwait 2000\n";
    RunResult r = run.play(script + "dump-text browser.txt\n", c.argument);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    if (c.plays) {
      EXPECT_TRUE(run.shows("first.png", 1));
    } else {
      RgbImage first;
      ASSERT_TRUE(read_png(run.dir.path("first.png"), first));
      EXPECT_EQ(first.width, 640);  // still the text screen
    }
    std::vector<std::string> rows = lines_of(read_text(run.dir.path("browser.txt")));
    ASSERT_EQ(rows.size(), 25u);
    size_t size = zmw::write_v3(run.film.animation).size();
    EXPECT_EQ(cells(rows[5], 6, 18), "│ " + listed_file("FILM", size) + " │");
    EXPECT_EQ(cells(rows[6], 6, 18), "│ " + listed_directory("..") + " │");
    EXPECT_NE(rows[22].find("\\SUB "), std::string::npos) << rows[22];
  }
}

// A film named on the command line that cannot be played: no message at
// once, the browser reports it when it starts (the file itself is left
// alone), and the Esc that dismisses the message also quits the browser.
TEST(CommandLinePlayback, AFilmThatCannotBePlayedIsReportedByTheBrowser) {
  if (!have_viewer()) GTEST_SKIP() << "zmview not built";
  zmw::AnimationV3 unknown_version = Film().animation;
  unknown_version.version = 7;
  // Version 2 is upgraded by ZM-CONV; version 1 needs ZMCONV12 first.
  zmw::AnimationV1 old_version;
  old_version.screens = {zmw::Bytes(64000, 3)};
  old_version.frames = {1};
  std::string whole = zmw::write_v3(Film().animation);
  const struct {
    const char* name;
    std::string file;  // empty: no file
    const char* heap_kb;
    const char* message;
  } cases[] = {
      {"missing", "", "600", "FILE NOT FOUND"},
      {"cut short", whole.substr(0, whole.size() / 2), "600", "ERROR IN FILE ZM"},
      {"unknown version", zmw::write_v3(unknown_version), "600", "UNKNOWN ZM VERSION"},
      {"version 1", zmw::write_v1(old_version), "600", "UPGRADING NEEDED"},
      {"too big for the memory", whole, "48", "MORE MEMORY REQUIRED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    if (!c.file.empty()) write_file(dir.path("FILM.ZM"), c.file);
    write_file(dir.path("play.txt"),
               std::string(DURING_FIRST) + "dump-png first.png\ndump-text first.txt\nkey ESC\n");
    RunResult r = run_program(
        built_program("zmview"),
        {"--display=none", "--script=play.txt", std::string("--machine=heap=") + c.heap_kb, "FILM"},
        dir.path(""), {"XDG_CONFIG_HOME=" + dir.path("cfg")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    RgbImage first;
    ASSERT_TRUE(read_png(dir.path("first.png"), first));
    EXPECT_EQ(first.width, 640);
    std::vector<std::string> rows = lines_of(read_text(dir.path("first.txt")));
    ASSERT_EQ(rows.size(), 25u);
    std::string message = c.message;
    int length = static_cast<int>(message.size());
    EXPECT_EQ(cells(rows[20], 66 - length / 2, length), message) << rows[20];
    if (!c.file.empty()) {
      EXPECT_EQ(read_text(dir.path("FILM.ZM")), c.file);
    }
    EXPECT_EQ(read_text(dir.path("cfg/zmview/ZMVIEW.CFG")).size(), 31u);
  }
}

}  // namespace
