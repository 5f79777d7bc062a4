// The viewer's browser in a real terminal: a tmux pane of our own, keys
// from send-keys, the screen from capture-pane. The shell around the viewer
// notes the terminal's modes before and after, and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/e2e/tmux_pane.h"

namespace {

constexpr double STEP_SECONDS = 10;

// The viewer in a tmux pane, in a shell that notes the terminal's modes
// before and after, and the exit status.
class ViewerPane {
 public:
  explicit ViewerPane(const TempFolder& folder) : folder_(folder), record_(folder) {}

  bool start() {
    std::string f = folder_.path("");
    return pane_.start("cd " + f + " && unset DISPLAY WAYLAND_DISPLAY; " +
                       record_.before_command() + "; XDG_CONFIG_HOME=" + f + "cfg " +
                       built_program("zmview") + " --display=terminal --audio=none; " +
                       record_.after_command() + "; exec sleep 600");
  }
  TmuxPane& pane() { return pane_; }
  bool shows(const std::string& text) const { return pane_.shows(text, STEP_SECONDS); }
  bool stops_showing(const std::string& text) const {
    return pane_.stops_showing(text, STEP_SECONDS);
  }
  bool ended() const { return record_.ended(STEP_SECONDS); }
  std::string status() const { return record_.status(); }
  bool modes_restored() const { return record_.modes_restored(); }

 private:
  const TempFolder& folder_;
  PaneRunRecord record_;
  TmuxPane pane_;
};

TEST(ViewerTerminalEndToEnd, BrowsesHelpsQuitsAndLeavesTheTerminalAsFound) {
  if (!tool_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder folder;
  zmw::AnimationV3 a;
  a.title = "Terminal Film";
  a.pictures = {zmw::solid_picture(16, 16, 4)};
  a.frames = {0, CMD_END};
  for (const char* name : {"ZULU.ZM", "ALPHA.ZM"}) write_file(folder.path(name), zmw::write_v3(a));
  ASSERT_TRUE(make_folder(folder.path("SUBDIR")));
  std::string zulu = listed_file("ZULU", read_text(folder.path("ZULU.ZM")).size());

  ViewerPane viewer(folder);
  TmuxPane& pane = viewer.pane();
  ASSERT_TRUE(viewer.start());
  // The list window with its column separators, films first, then folders.
  // The file information of the cursor's film is drawn last.
  ASSERT_TRUE(viewer.shows("Terminal Film"));
  std::vector<std::string> rows = lines_of(pane.capture());
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(cells(rows[4], 6, 18), "┌────────────────┬");
  EXPECT_EQ(cells(rows[5], 6, 18),
            "│ " + listed_file("ALPHA", read_text(folder.path("ALPHA.ZM")).size()) + " │")
      << rows[5];
  EXPECT_EQ(cells(rows[6], 6, 18), "│ " + zulu + " │");
  EXPECT_EQ(cells(rows[8], 6, 18), "│ " + listed_directory("SUBDIR") + " │");
  EXPECT_EQ(cells(rows[15], 6, 18), "└────────────────┴");
  EXPECT_NE(rows[17].find("Terminal Film"), std::string::npos) << rows[17];
  EXPECT_EQ(pane.modes(), "1 0");  // alternate screen, cursor hidden

  pane.send("F1");
  ASSERT_TRUE(viewer.shows("TYPE ANY KEY"));
  EXPECT_NE(pane.capture().find("F10 Shell DOS"), std::string::npos);
  EXPECT_EQ(pane.capture().find(zulu), std::string::npos);  // the help covers the list
  // Esc closes the help only; the browser is back as it was.
  pane.send("Escape");
  ASSERT_TRUE(viewer.stops_showing("TYPE ANY KEY"));
  ASSERT_TRUE(viewer.shows("│ " + zulu + " │"));
  EXPECT_EQ(lines_of(pane.capture()), rows);

  pane.send("Escape");
  ASSERT_TRUE(viewer.ended());
  EXPECT_EQ(viewer.status(), "0\n");
  EXPECT_TRUE(viewer.modes_restored());
  EXPECT_EQ(pane.modes(), "0 1");
  EXPECT_EQ(pane.capture().find(zulu), std::string::npos);  // the viewer's screen is gone
  EXPECT_EQ(read_text(folder.path("cfg/zmview/ZMVIEW.CFG")).size(), 31u);
}

}  // namespace
