// The viewer's window when the X display fails it: a server that goes away
// or drops the viewer ends the run at once with one line and status 1, the
// recordings kept; a server that turns a connection away for a moment is
// asked again, and one that cannot be had is said, never played to unseen.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/e2e/display_proxy.h"
#include "tests/support/sound_analysis.h"

namespace {

constexpr double START_SECONDS = 20;
// A lost display or a signal ends the run at once; the rest is the
// machine's load.
constexpr double END_SECONDS = 5;
constexpr uint32_t WAV_RATE = 48000;

// Keys off, then two pictures in turn for ever: only the host ends it.
void write_endless_film(const TempFolder& folder) {
  zmw::AnimationV3 a;
  a.pictures = {zmw::solid_picture(64, 64, 4), zmw::solid_picture(64, 64, 2)};
  a.frames = {CMD_KEYS_OFF, 0, 1};
  write_file(folder.path("ENDLESS.ZM"), zmw::write_v3(a));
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

}  // namespace
