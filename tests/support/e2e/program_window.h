#pragma once
// One of our programs in a window on a virtual X display of our own:
// started with what every window test gives it (its settings in the test's
// folder, the leak check kept to our code), its window found by its title,
// typed into, resized, and photographed until it shows what the test waits
// for.
#include <functional>
#include <string>
#include <vector>

#include "tests/support/e2e/process.h"
#include "tests/support/e2e/temp_folder.h"
#include "tests/support/e2e/window_probe.h"

class ProgramWindow {
 public:
  // How long the program may take to open its window, and then to show a
  // change: generous, for a sanitized build on a busy machine.
  static constexpr double START_SECONDS = 20;
  static constexpr double STEP_SECONDS = 10;

  ProgramWindow(const TempFolder& folder, const XvfbDisplay& display)
      : folder_(folder), display_(display), window_(display) {}

  // `argv` begins with the program; `env` adds to what every window test
  // sets. True once exactly one window whose title matches `title` is up.
  bool start(const std::vector<std::string>& argv, const std::string& title,
             const std::vector<std::string>& env = {});
  void keys(const std::string& names) const { window_.keys(names); }
  std::string title() const { return window_.title(); }
  bool title_becomes(const std::string& title) const;
  bool resize(int width, int height) const { return window_.resize(width, height); }
  bool move(int x, int y) const { return window_.move(x, y); }
  bool photograph(RgbImage& shot) const;
  // Photographs the window (or the whole screen, which full screen
  // covers) until `matches` holds or STEP_SECONDS have passed.
  bool photograph_until(RgbImage& shot, const std::function<bool(const RgbImage&)>& matches,
                        bool whole_screen = false) const;
  bool size_becomes(int width, int height, RgbImage& shot) const;
  int exit_status(double seconds) { return program_.wait(seconds); }
  // What the program wrote to its standard output and error.
  std::string output() const;

 private:
  const TempFolder& folder_;
  const XvfbDisplay& display_;
  WindowProbe window_;
  BackgroundProcess program_;
};
