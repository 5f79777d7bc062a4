// A film that turns the keys off and never ends can still be left: Ctrl+F9
// in the window and in the terminal, or three Ctrl+C in the terminal, switch
// the machine off at once (status 0, the terminal as it was found).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/e2e/tmux_pane.h"

namespace {

// Starts the viewer on the same endless film in a tmux pane and in a window on a virtual X
// display. Each test first waits until the viewer is up, then sends keys the film must ignore and
// checks that it is still running, and only then sends the way out and expects status 0 within
// STEP_SECONDS.
constexpr double STEP_SECONDS = 10;
constexpr double START_SECONDS = 20;

void write_endless_film(const TempFolder& folder) {
  write_file(folder.path("ENDLESS.ZM"), zmw::write_v3(endless_film(true)));
}

TEST(PowerOff, TheTerminalsWaysOutEndAFilmWithTheKeysOff) {
  if (!tool_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  const struct {
    const char* what;
    std::vector<std::string> keys;
  } cases[] = {
      {"Ctrl+F9", {"C-F9"}},
      {"three Ctrl+C", {"C-c", "C-c", "C-c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    write_endless_film(folder);
    PaneRunRecord record(folder);
    TmuxPane pane;
    std::string f = folder.path("");
    // Semicolons let the record's closing command run whatever status the viewer ends with, and
    // the final sleep keeps the pane open so its modes can still be read.
    ASSERT_TRUE(pane.start("cd " + f + " && unset DISPLAY WAYLAND_DISPLAY; " +
                           record.before_command() + "; XDG_CONFIG_HOME=" + f + "cfg " +
                           built_program("zmview") +
                           " --display=terminal --terminal-graphics=blocks ENDLESS.ZM; " +
                           record.after_command() + "; exec sleep 600"));
    // A half block on the screen means a picture is drawn; keys sent sooner might not reach the
    // film.
    ASSERT_TRUE(pane.shows("▀", START_SECONDS));
    // Keys the film ignores: it plays on.
    pane.send("Escape");
    pane.send("Enter");
    // Without this check, a film ended by Escape or Enter would pass as ended by the keys under
    // test.
    EXPECT_FALSE(record.ended(1));
    for (const std::string& key : c.keys) pane.send(key);
    ASSERT_TRUE(record.ended(STEP_SECONDS));
    EXPECT_EQ(record.status(), "0\n");
    EXPECT_TRUE(record.modes_restored());
    EXPECT_EQ(pane.modes(), "0 1");
  }
}

TEST(PowerOff, CtrlF9InTheWindowEndsAFilmWithTheKeysOff) {
  std::string missing;
  if (!have_window_tools(&missing)) GTEST_SKIP() << missing << " is not installed";
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  // Declared before the display and the viewer, the folders are destroyed after them.
  TempFolder x_files, folder;
  write_endless_film(folder);
  XvfbDisplay display(x_files);
  ASSERT_TRUE(display.start());
  BackgroundProcess viewer;
  // Leak detection is off so that, in an AddressSanitizer build, a leak report cannot change the
  // exit status.
  ASSERT_TRUE(viewer.start(
      {built_program("zmview"), "--display=window", folder.path("ENDLESS.ZM")},
      {display.variable(), "XDG_CONFIG_HOME=" + folder.path("cfg"), "ASAN_OPTIONS=detect_leaks=0"},
      folder.path("output")));
  WindowProbe window(display);
  // The title may be plain zmview or have the film's name in front.
  ASSERT_TRUE(window.find("(ENDLESS\\.ZM - )?zmview", START_SECONDS));
  window.keys("Escape");
  // Here -1 means the viewer has not exited within the second.
  EXPECT_EQ(viewer.wait(1), -1) << "the film ignores its keys";
  window.keys("ctrl+F9");
  EXPECT_EQ(viewer.wait(STEP_SECONDS), 0) << read_text(folder.path("output"));
}

}  // namespace
