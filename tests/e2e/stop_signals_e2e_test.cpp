// A signal that asks the viewer to end (interrupt, termination, hang-up,
// quit) ends the run as switching off does, whatever shows the screen: the
// recordings are finished and put in their places, no temporary is left
// beside them, and the process ends by the signal.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/e2e/pty_terminal.h"
#include "tests/support/sound_analysis.h"

namespace {

constexpr double START_SECONDS = 20;
// Played this long before the signal: the title is over, the clip playing.
constexpr double PLAYED_SECONDS = 3;
// A signal ends every run within a second; more is the machine's load.
constexpr double END_SECONDS = 5;
constexpr uint32_t RATE = 48000;
constexpr int SIGNAL_STATUS_BASE = 128;
constexpr size_t WAV_HEADER_BYTES = 44;

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

enum class Display { NONE, TERMINAL, WINDOW };

struct SignalCase {
  int number;
  const char* name;
};
constexpr SignalCase SIGNALS[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};

std::vector<std::string> viewer_arguments(const TempFolder& dir, const std::string& display) {
  return {built_program("zmview"),
          "--display=" + display,
          "--terminal-graphics=blocks",
          "--clock=real",
          "--audio=none",
          "--audio-out=" + dir.path("out/heard.wav"),
          "--dsp-out=" + dir.path("out/dsp.raw"),
          dir.path("ENDLESS.ZM")};
}

// The recordings after the signal: whole, in place, alone in their folder.
void expect_recordings_kept(const TempFolder& dir) {
  std::vector<std::string> names = names_in(dir.path("out"));
  EXPECT_EQ(names.size(), 2u) << "temporaries left beside the recordings";
  const std::string bytes = read_text(dir.path("out/heard.wav"));
  WavData wav;
  ASSERT_TRUE(parse_wav(bytes, wav)) << "no whole WAV file";
  EXPECT_EQ(wav.rate_hz, RATE);
  EXPECT_EQ(wav.data_size + WAV_HEADER_BYTES, bytes.size());
  EXPECT_EQ(wav.riff_size + 8, bytes.size());
  // At least the time it played before the signal.
  EXPECT_GE(wav.samples.size(), static_cast<size_t>(RATE * (PLAYED_SECONDS - 1)));
  const std::string dsp = read_text(dir.path("out/dsp.raw"));
  EXPECT_GT(dsp.size(), 8000u) << "the clip played for at least a second";
}

class StopSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  }

  // Starts the viewer in `display`, sends the signal once the film has
  // played a while, and gives the exit status (-1: still running).
  int run_and_signal(const TempFolder& dir, Display display, int number) {
    write_endless_sounding_film(dir.path("ENDLESS.ZM"), true);
    make_folder(dir.path("out"));
    const std::string config = "XDG_CONFIG_HOME=" + dir.path("cfg");
    switch (display) {
      case Display::NONE: {
        BackgroundProcess viewer;
        if (!viewer.start(viewer_arguments(dir, "none"), {config, "DISPLAY=", "WAYLAND_DISPLAY="},
                          dir.path("output")))
          return -2;
        EXPECT_EQ(viewer.wait(PLAYED_SECONDS), -1) << read_text(dir.path("output"));
        viewer.signal(number);
        return viewer.wait(END_SECONDS);
      }
      case Display::TERMINAL: {
        PtyTerminal terminal;
        if (!terminal.start(viewer_arguments(dir, "terminal"),
                            {"TERM=xterm-256color", config, "DISPLAY=", "WAYLAND_DISPLAY="},
                            dir.path(""), 80, 25))
          return -2;
        EXPECT_TRUE(terminal.wait_for("\u2580", START_SECONDS)) << "the film is not shown";
        terminal.wait_for("never shown", PLAYED_SECONDS);
        terminal.signal(number);
        int status = terminal.wait_exit(END_SECONDS);
        // The terminal is put back as it was found.
        EXPECT_NE(terminal.output().rfind("\x1b[?1049l"), std::string::npos);
        return status;
      }
      case Display::WINDOW: {
        TempFolder x_files;
        XvfbDisplay x(x_files);
        if (!x.start()) return -2;
        BackgroundProcess viewer;
        if (!viewer.start(viewer_arguments(dir, "window"),
                          {x.variable(), config, "ASAN_OPTIONS=detect_leaks=0"},
                          dir.path("output")))
          return -2;
        WindowProbe window(x);
        EXPECT_TRUE(window.find("(ENDLESS\\.ZM - )?zmview", START_SECONDS));
        EXPECT_EQ(viewer.wait(PLAYED_SECONDS), -1) << read_text(dir.path("output"));
        viewer.signal(number);
        return viewer.wait(END_SECONDS);
      }
    }
    return -2;
  }

  void check_every_signal(Display display) {
    for (const SignalCase& s : SIGNALS) {
      SCOPED_TRACE(s.name);
      TempFolder dir;
      int status = run_and_signal(dir, display, s.number);
      // Ended by the signal, as a shell expects of a program it stopped.
      EXPECT_EQ(status, SIGNAL_STATUS_BASE + s.number) << read_text(dir.path("output"));
      expect_recordings_kept(dir);
    }
  }
};

TEST_F(StopSignals, EndTheRunAndKeepTheRecordingsWithNothingShown) {
  check_every_signal(Display::NONE);
}

TEST_F(StopSignals, EndTheRunAndKeepTheRecordingsInTheTerminal) {
  check_every_signal(Display::TERMINAL);
}

TEST_F(StopSignals, EndTheRunAndKeepTheRecordingsInTheWindow) {
  std::string missing;
  if (!have_window_tools(&missing)) GTEST_SKIP() << missing << " is not installed";
  check_every_signal(Display::WINDOW);
}

}  // namespace
