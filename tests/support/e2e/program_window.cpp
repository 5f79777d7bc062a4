/*
 * Starts a program on the test's X display, waits for its window, and then polls that window until
 * its title, size or pixels are what a test expects. start() has to succeed first, since finding
 * the window is what gives the probe the id its later commands use. Each wait has a limit, so a
 * change that does not come ends in false.
 */
#include "tests/support/e2e/program_window.h"

#include "tests/support/e2e/host_files.h"

bool ProgramWindow::start(const std::vector<std::string>& argv, const std::string& title,
                          const std::vector<std::string>& env) {
  std::vector<std::string> environment = {display_.variable(),
                                          "XDG_CONFIG_HOME=" + folder_.path("cfg"),
                                          // The X and GL libraries keep memory to the end in
                                          // threads of their own; the leak check is for our code.
                                          "ASAN_OPTIONS=detect_leaks=0"};
  environment.insert(environment.end(), env.begin(), env.end());
  return program_.start(argv, environment, folder_.path("output")) &&
         window_.find(title, START_SECONDS);
}

bool ProgramWindow::title_becomes(const std::string& title) const {
  return wait_until([&] { return window_.title() == title; }, STEP_SECONDS);
}

bool ProgramWindow::photograph(RgbImage& shot) const {
  return window_.photograph(folder_.path("shot.png"), shot);
}

bool ProgramWindow::photograph_until(RgbImage& shot,
                                     const std::function<bool(const RgbImage&)>& matches,
                                     bool whole_screen) const {
  return wait_until(
      [&] {
        // A failed photograph counts as no match and is tried again, so `matches` is not called on
        // it.
        bool taken = whole_screen ? window_.photograph_screen(folder_.path("screen.png"), shot)
                                  : photograph(shot);
        return taken && matches(shot);
      },
      STEP_SECONDS);
}

bool ProgramWindow::size_becomes(int width, int height, RgbImage& shot) const {
  // The size is read from the photograph itself, so on true `shot` already holds the window at its
  // new size.
  return photograph_until(
      shot, [&](const RgbImage& s) { return s.width == width && s.height == height; });
}

std::string ProgramWindow::output() const { return read_text(folder_.path("output")); }
