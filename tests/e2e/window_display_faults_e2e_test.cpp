// The viewer's window when the X display fails it: a server that goes away
// or drops the viewer ends the run at once with one line and status 1, the
// recordings kept; a server that turns a connection away for a moment is
// asked again, and one that cannot be had is said, never played to unseen.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/e2e/display_proxy.h"
#include "tests/support/sound_analysis.h"

namespace {

constexpr double START_SECONDS = 20;
// A lost display or a signal ends the run at once; the rest is the
// machine's load.
constexpr double END_SECONDS = 5;
constexpr uint32_t WAV_RATE = 48000;

void write_endless_film(const TempFolder& folder) {
  write_file(folder.path("ENDLESS.ZM"), zmw::write_v3(endless_film(true)));
}

std::vector<std::string> viewer_environment(const TempFolder& folder, const std::string& display) {
  return {display, "XDG_CONFIG_HOME=" + folder.path("cfg"),
          // The X and GL libraries keep memory to the end in threads of
          // their own; the leak check is for our code.
          "ASAN_OPTIONS=detect_leaks=0"};
}

bool one_line(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

struct LossCase {
  const char* what;
  void (*lose)(XvfbDisplay& display, const WindowProbe& window);
};

TEST(WindowDisplayFaults, ALostDisplayEndsTheRunKeepingTheRecordings) {
  std::string missing;
  if (!have_window_tools(&missing)) GTEST_SKIP() << missing << " is not installed";
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  const LossCase cases[] = {
      {"the server goes away", [](XvfbDisplay& d, const WindowProbe&) { d.stop(); }},
      {"the server drops the viewer",
       [](XvfbDisplay&, const WindowProbe& w) { EXPECT_TRUE(w.kill_client()); }},
  };
  for (const LossCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder x_files, folder;
    write_endless_film(folder);
    XvfbDisplay display(x_files);
    ASSERT_TRUE(display.start());
    BackgroundProcess viewer;
    ASSERT_TRUE(viewer.start({built_program("zmview"), "--display=window", "--audio=none",
                              "--audio-out=" + folder.path("heard.wav"),
                              "--dsp-out=" + folder.path("dsp.raw"), folder.path("ENDLESS.ZM")},
                             viewer_environment(folder, display.variable()),
                             folder.path("output")));
    WindowProbe window(display);
    ASSERT_TRUE(window.find("(ENDLESS\\.ZM - )?zmview", START_SECONDS));
    // Half a second of the film heard, at the least.
    ASSERT_TRUE(wait_until([&] { return window.title() == "ENDLESS.ZM - zmview"; }, START_SECONDS));
    usleep(500 * 1000);
    c.lose(display, window);
    EXPECT_EQ(viewer.wait(END_SECONDS), 1);
    std::string said = read_text(folder.path("output"));
    EXPECT_TRUE(one_line(said)) << said;
    EXPECT_NE(said.find("zmview: "), std::string::npos) << said;
    EXPECT_NE(said.find("display"), std::string::npos) << said;
    WavData wav;
    EXPECT_TRUE(parse_wav(read_text(folder.path("heard.wav")), wav)) << said;
    EXPECT_GT(wav.samples.size(), WAV_RATE / 2);
    EXPECT_TRUE(file_exists(folder.path("dsp.raw")));
  }
}

// A server that turns the first connections away, as one under load or
// just starting does: the viewer asks again and its window comes up, on
// its own display or by default.
TEST(WindowDisplayFaults, AConnectionTurnedAwayIsAskedAgain) {
  std::string missing;
  if (!have_window_tools(&missing)) GTEST_SKIP() << missing << " is not installed";
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  for (const char* asked : {"--display=window", "--clock=real"}) {
    SCOPED_TRACE(asked);
    TempFolder x_files, folder;
    XvfbDisplay display(x_files);
    ASSERT_TRUE(display.start());
    RefusingDisplayProxy proxy([](int n) { return n <= 2; });
    ASSERT_TRUE(proxy.start(display.name()));
    BackgroundProcess viewer;
    // Standard output is a file: there is no terminal to go to instead.
    ASSERT_TRUE(viewer.start({built_program("zmview"), asked},
                             viewer_environment(folder, proxy.variable()), folder.path("output")));
    WindowProbe window(display);
    ASSERT_TRUE(window.find("zmview", START_SECONDS)) << read_text(folder.path("output"));
    EXPECT_GT(proxy.connections(), 2);
    // Typed again until taken: a key sent as the window comes up can be
    // lost on the way, and a second Esc after the first finds nobody.
    int status = -1;
    wait_until(
        [&] {
          window.keys("Escape");
          status = viewer.wait(1);
          return status != -1;
        },
        START_SECONDS);
    EXPECT_EQ(status, 0) << read_text(folder.path("output"));
  }
}

// A display that never lets the viewer in ends the run with one line and
// status 1, soon; a signal meanwhile ends it at once.
TEST(WindowDisplayFaults, ADisplayThatCannotBeHadIsSaid) {
  std::string missing;
  if (!have_window_tools(&missing)) GTEST_SKIP() << missing << " is not installed";
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder x_files;
  XvfbDisplay display(x_files);
  ASSERT_TRUE(display.start());
  RefusingDisplayProxy proxy([](int) { return true; });
  ASSERT_TRUE(proxy.start(display.name()));
  for (const char* asked : {"--display=window", "--clock=real"}) {
    SCOPED_TRACE(asked);
    TempFolder folder;
    RunResult r = run_program(built_program("zmview"), {asked}, folder.path(""),
                              viewer_environment(folder, proxy.variable()), END_SECONDS);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(one_line(r.err)) << r.err;
    EXPECT_EQ(r.err.rfind("zmview: ", 0), 0u) << r.err;
    EXPECT_FALSE(file_exists(folder.path("cfg/zmview/ZMVIEW.CFG")));
  }
  TempFolder folder;
  BackgroundProcess viewer;
  ASSERT_TRUE(viewer.start({built_program("zmview"), "--display=window"},
                           viewer_environment(folder, proxy.variable()), folder.path("output")));
  ASSERT_TRUE(wait_until([&] { return proxy.connections() > 0; }, START_SECONDS));
  viewer.signal(SIGTERM);
  EXPECT_NE(viewer.wait(1), -1) << "still asking the display a second after the signal";
}

}  // namespace
