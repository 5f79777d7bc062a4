// Closing the viewer's window is the user's Esc: at the browser the
// settings are saved as Esc saves them, in a film the film ends and the
// viewer quits the same way. Ctrl+F9 is the switch-off that saves nothing;
// a film that ignores its keys is switched off soon after the close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

constexpr double START_SECONDS = 20;
constexpr double END_SECONDS = 10;

enum class Ending { ESC, CLOSE, CTRL_F9 };

class ClosedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!have_window_tools(&missing)) GTEST_SKIP() << missing << " is not installed";
    if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
    write_file(films_.path("FILM.ZM"), zmw::write_v3(endless_film(false)));
    write_file(films_.path("ENDLESS.ZM"), zmw::write_v3(endless_film(true)));
    ASSERT_TRUE(display_.start());
  }

  struct Run {
    int status = -1;
    std::string settings;  // the settings file as it was left ("" when none)
    std::string output;
  };

  // The viewer with `film` (or the browser alone), `keys` typed once its
  // window names what it shows, then ended as `ending` says.
  Run run(const std::string& film, const std::string& keys, Ending ending) {
    TempFolder config;
    BackgroundProcess viewer;
    std::vector<std::string> argv = {built_program("zmview"), "--display=window", "--audio=none"};
    if (!film.empty()) argv.push_back(films_.path(film));
    Run r;
    bool started = viewer.start(
        argv,
        {display_.variable(), "XDG_CONFIG_HOME=" + config.path(""), "ASAN_OPTIONS=detect_leaks=0"},
        config.path("output"));
    WindowProbe window(display_);
    std::string title = film.empty() ? "zmview" : film + " - zmview";
    if (!started || !window.find("(.* - )?zmview", START_SECONDS) ||
        !wait_until([&] { return window.title() == title; }, START_SECONDS)) {
      ADD_FAILURE() << "no window named " << title;
      return r;
    }
    if (!keys.empty()) window.keys(keys);
    switch (ending) {
      case Ending::ESC:
        // In a film the first ends it; at the browser it quits.
        window.keys("Escape");
        if (!film.empty()) {
          wait_until([&] { return window.title() == "zmview"; }, START_SECONDS);
          window.keys("Escape");
        }
        break;
      case Ending::CLOSE:
        EXPECT_TRUE(window.close());
        break;
      case Ending::CTRL_F9:
        window.keys("ctrl+F9");
        break;
    }
    r.status = viewer.wait(END_SECONDS);
    r.settings = read_text(config.path("zmview/ZMVIEW.CFG"));
    r.output = read_text(config.path("output"));
    return r;
  }

  TempFolder x_files_, films_;
  XvfbDisplay display_{x_files_};
};

// At the browser after F4 (the language chosen is kept), and in a film.
TEST_F(ClosedWindow, SavesTheSettingsAndQuitsAsEscDoes) {
  const struct {
    const char* film;
    const char* keys;
  } cases[] = {{"", "F4"}, {"FILM.ZM", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.film);
    Run esc = run(c.film, c.keys, Ending::ESC);
    ASSERT_EQ(esc.status, 0) << esc.output;
    ASSERT_EQ(esc.settings.size(), 31u);
    Run closed = run(c.film, c.keys, Ending::CLOSE);
    EXPECT_EQ(closed.status, 0) << closed.output;
    EXPECT_EQ(closed.settings, esc.settings);
    EXPECT_EQ(closed.output, "");
  }
}

TEST_F(ClosedWindow, CtrlF9SavesNothing) {
  Run switched_off = run("", "F4", Ending::CTRL_F9);
  EXPECT_EQ(switched_off.status, 0) << switched_off.output;
  EXPECT_EQ(switched_off.settings, "");
}

TEST_F(ClosedWindow, AFilmThatIgnoresItsKeysIsSwitchedOff) {
  Run closed = run("ENDLESS.ZM", "", Ending::CLOSE);
  EXPECT_EQ(closed.status, 0) << closed.output;
  EXPECT_EQ(closed.settings, "");
}

}  // namespace
