// The viewer in terminals that cannot show its screen, or that show its
// pictures as half blocks: a tmux pane of our own, in a shell that notes the
// terminal's modes before and after and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/e2e/tmux_pane.h"

namespace {

constexpr double STEP_SECONDS = 10;

class FilmPane {
 public:
  explicit FilmPane(const TempFolder& folder) : folder_(folder), record_(folder) {}

  // Runs zmview with `arguments` (shell words) and `environment` first.
  bool start(const std::string& environment, const std::string& arguments, int columns = 100,
             int rows = 30) {
    std::string f = folder_.path("");
    return pane_.start("cd " + f + " && unset DISPLAY WAYLAND_DISPLAY; " +
                           record_.before_command() + "; " + environment + " XDG_CONFIG_HOME=" + f +
                           "cfg " + built_program("zmview") + " " + arguments + " 2> " + f +
                           "err; " + record_.after_command() + "; exec sleep 600",
                       columns, rows);
  }
  TmuxPane& pane() { return pane_; }
  bool ended() const { return record_.ended(STEP_SECONDS); }
  std::string status() const { return record_.status(); }
  bool modes_restored() const { return record_.modes_restored(); }
  std::string errors() const { return read_text(folder_.path("err")); }

 private:
  const TempFolder& folder_;
  PaneRunRecord record_;
  TmuxPane pane_;
};

std::vector<uint16_t> text_words(const char* text) {
  std::vector<uint16_t> out;
  for (const char* c = text; *c != '\0'; ++c) out.push_back(static_cast<uint8_t>(*c));
  return out;
}

TEST(ViewerTerminalLimits, ATerminalThatCannotShowTheScreenIsToldBeforeAnythingIsDrawn) {
  if (!tool_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  struct Case {
    const char* what;
    std::string environment, arguments;
    int columns, rows;
    std::string said;
  } cases[] = {
      {"TERM=dumb", "TERM=dumb", "--display=terminal", 100, 30, "TERM=dumb"},
      {"60 x 20", "", "--display=terminal", 60, 20, "60 × 20: make the terminal at least 80 × 25"},
      {"79 x 25", "", "--display=terminal", 79, 25, "79 × 25"},
      {"80 x 24, the terminal by default", "", "", 80, 24, "80 × 24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    FilmPane viewer(folder);
    ASSERT_TRUE(viewer.start(c.environment, c.arguments, c.columns, c.rows));
    ASSERT_TRUE(viewer.ended());
    EXPECT_EQ(viewer.status(), "1\n");
    std::string said = viewer.errors();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    EXPECT_TRUE(viewer.modes_restored());
    // Nothing was drawn: the shell's screen is as it was, and nothing saved.
    EXPECT_EQ(viewer.pane().modes(), "0 1");
    EXPECT_FALSE(file_exists(folder.path("cfg")));
  }
}

// The title and a CMD_TEXT, written by the video BIOS over a picture, come
// out as characters in their places among the half blocks.
TEST(ViewerTerminalLimits, TextsOverHalfBlocksAreCharacters) {
  if (!tool_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder folder;
  zmw::AnimationV3 a;
  a.pictures = {zmw::pattern_picture(320, 200, 40)};
  a.frames = {0, CMD_TEXT_STYLE, 10, 5, 15, CMD_TEXT};
  std::vector<uint16_t> text = text_words("PRESS A KEY TO GO ON");
  a.frames.insert(a.frames.end(), text.begin(), text.end());
  a.frames.insert(a.frames.end(), {0, CMD_WAIT_KEY, CMD_END});
  write_file(folder.path("FILM.ZM"), zmw::write_v3(a));
  FilmPane viewer(folder);
  ASSERT_TRUE(viewer.start("COLORTERM=truecolor", "--display=terminal FILM.ZM"));
  ASSERT_TRUE(viewer.pane().shows("PRESS A KEY TO GO ON", STEP_SECONDS)) << viewer.pane().capture();
  std::vector<std::string> rows = viewer.pane().capture_lines();
  std::string row;
  for (const std::string& r : rows)
    if (r.find("PRESS A KEY") != std::string::npos) row = r;
  // The words stand among the picture's half blocks, not on a line of their own.
  EXPECT_NE(row.find("▀"), std::string::npos) << row;
  viewer.pane().send("Escape");
  viewer.pane().send("Escape");
  ASSERT_TRUE(viewer.ended());
  EXPECT_EQ(viewer.status(), "0\n");
}

}  // namespace
