// The viewer on a terminal that the test plays itself: it answers the
// viewer's question about pictures as a kitty-protocol terminal, a sixel
// terminal, a plain one or a silent one would, and decodes what it was sent.
// The pictures must carry the film at full detail, as the script's dump-png
// has it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/e2e/pty_terminal.h"
#include "tests/support/e2e/terminal_pictures.h"

namespace {

constexpr double START_SECONDS = 10;
constexpr double RUN_SECONDS = 30;
constexpr double LATE_SECONDS = 0.6;
constexpr char QUERY_START[] = "\x1b_Gi=31,";
constexpr int COLUMNS = 100, ROWS = 30;
// Sixel carries colours in percent: an 8-bit value comes back within this.
constexpr int SIXEL_TOLERANCE = 3;

zmw::AnimationV3 film() {
  zmw::AnimationV3 a;
  zmw::Picture stripes{320, 200, {}};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) stripes.pixels.push_back(uint8_t(32 + (x / 3 + y / 5) % 40));
  }
  a.pictures = {stripes, zmw::pattern_picture(120, 80, 90)};
  a.frames = {0, 1, CMD_WAIT_KEY, CMD_END};
  return a;
}

struct PictureRun {
  std::string stream;
  RgbImage dump;
  int status = -1;
};

// The viewer plays the film, dumps what it shows after two seconds and
// switches off; `answer` is what the terminal says to the question.
// A `late` answer comes after the viewer stopped waiting for it: it must not
// be taken for keys (which would end the film's wait before the dump).
PictureRun play(const TempFolder& folder, const std::string& answer, bool answers = true,
                bool late = false, const std::string& after_dump = "") {
  write_file(folder.path("FILM.ZM"), zmw::write_v3(film()));
  write_file(folder.path("run.txt"),
             "wait 2000\ndump-png " + folder.path("dump.png") + "\n" + after_dump + "quit\n");
  PtyTerminal terminal;
  PictureRun run;
  bool started = terminal.start(
      // Simulated time: the script's waits are the machine's, however busy the host.
      {built_program("zmview"), "--display=terminal", "--clock=sim",
       "--script=" + folder.path("run.txt"), folder.path("FILM.ZM")},
      {"TERM=xterm-256color", "COLORTERM=truecolor", "XDG_CONFIG_HOME=" + folder.path("cfg")},
      folder.path(""), COLUMNS, ROWS);
  EXPECT_TRUE(started);
  if (!started) return run;
  EXPECT_TRUE(terminal.wait_for(QUERY_START, START_SECONDS)) << terminal.output();
  if (late) terminal.wait_for("never", LATE_SECONDS);
  if (answers) terminal.write(answer);
  run.status = terminal.wait_exit(RUN_SECONDS);
  run.stream = terminal.output();
  EXPECT_TRUE(read_png(folder.path("dump.png"), run.dump));
  // The dump is the film's picture (not a blank screen both sides agree on).
  zmw::AnimationV3 a = film();
  Screen13 expected;
  expected.draw_centred(a.pictures[0]);
  expected.draw_centred(a.pictures[1]);
  EXPECT_EQ(pixels_differing(run.dump, expected, a.palette), 0);
  return run;
}

int component(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    int d = component(a, shift) - component(b, shift);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

TEST(TerminalPictures, AKittyTerminalGetsTheFilmAtFullDetail) {
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder folder;
  // After the dump, Esc ends the film and the browser's text screen comes.
  PictureRun run =
      play(folder, "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", true, false, "key ESC\nwait 1500\n");
  EXPECT_EQ(run.status, 0);
  RgbImage sent;
  KittyPlacement placement;
  ASSERT_TRUE(decode_last_kitty_image(run.stream, sent, &placement));
  ASSERT_EQ(sent.width, 320);
  ASSERT_EQ(sent.height, 200);
  ASSERT_EQ(run.dump.width, 320);
  int differing = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) differing += sent.at(x, y) != run.dump.at(x, y);
  EXPECT_EQ(differing, 0);
  // 4:3 in cells of 1:2, the most of 100 x 30 that it can fill.
  EXPECT_EQ(placement.columns, 80);
  EXPECT_EQ(placement.rows, 30);
  // The text screen takes the picture off first, then shows the browser.
  size_t last_picture = run.stream.rfind("\x1b_Ga=T");
  EXPECT_EQ(run.stream.substr(0, last_picture).find("\xe2\x96\x80"), std::string::npos)
      << "no half blocks for the film";
  size_t taken_off = run.stream.find("\x1b_Ga=d,d=A", last_picture);
  ASSERT_NE(taken_off, std::string::npos);
  EXPECT_NE(run.stream.find("FILM", taken_off), std::string::npos);
}

TEST(TerminalPictures, ASixelTerminalGetsEveryPixelAtFourToThree) {
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder folder;
  PictureRun run = play(folder, "\x1b[?62;4;22c", true, false, "key ESC\nwait 1500\n");
  EXPECT_EQ(run.status, 0);
  RgbImage sent;
  ASSERT_TRUE(decode_last_sixel_image(run.stream, sent));
  // The terminal gave no pixel size: one step, 320 x 240 square pixels.
  ASSERT_EQ(sent.width, 320);
  ASSERT_EQ(sent.height, 240);
  int differing = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x)
      differing += !near(sent.at(x, y), run.dump.at(x, y * 200 / 240), SIXEL_TOLERANCE);
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(run.stream.find("\x1b_Ga=T"), std::string::npos);
  // Sixel pixels stay until written over: the browser starts on a clean screen.
  size_t cleared = run.stream.find("\x1b[2J", run.stream.rfind("\x1bP"));
  ASSERT_NE(cleared, std::string::npos);
  EXPECT_NE(run.stream.find("FILM", cleared), std::string::npos);
}

TEST(TerminalPictures, OtherTerminalsGetHalfBlocks) {
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  struct Case {
    const char* what;
    std::string answer;
    bool answers, late;
  } cases[] = {
      {"no sixel among the attributes", "\x1b[?62;40;22c", true, false},
      {"a kitty error", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?1;2c", true, false},
      {"no answer at all", "", false, false},
      {"an answer too late", "\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    PictureRun run = play(folder, c.answer, c.answers, c.late);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.stream.find("\xe2\x96\x80"), std::string::npos);
    EXPECT_EQ(run.stream.find("\x1b_Ga=T"), std::string::npos);
    EXPECT_EQ(run.stream.find("\x1bP"), std::string::npos);
  }
}

}  // namespace
