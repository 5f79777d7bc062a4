// The browser in windows of many sizes and shapes, every way of drawing
// (our scaler into a shared image or the window surface, and SDL's
// renderer on OpenGL): each
// photograph must be the dump-png scaled by the chosen method into the
// centred 4:3 rectangle, with no row or column of the font lost.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/e2e/program_window.h"

namespace {

// Room for a 1920 x 1080 window at the top left.
constexpr const char* LARGE_SCREEN = "2048x1536x24";

// The browser in a window, once what it shows is dumped.
class BrowserWindow {
 public:
  BrowserWindow(const TempFolder& folder, const XvfbDisplay& display)
      : folder_(folder), window_(folder, display) {}

  bool start(const std::vector<std::string>& options, const std::string& renderer) {
    write_file(folder_.path("FILM.ZM"), zmw::write_v3(zmw::AnimationV3{}));
    // Well after the start-up calibration, once the browser is drawn: in
    // real time a sanitized build on a busy machine takes seconds to get
    // there, and a dump of a screen still being drawn never matches.
    write_file(folder_.path("run.txt"), "wait 6000\ndump-png " + folder_.path("dump.png") + "\n");
    std::vector<std::string> argv = {built_program("zmview"), "--display=window",
                                     "--script=" + folder_.path("run.txt")};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(folder_.root());
    std::vector<std::string> env;
    if (!renderer.empty()) env.push_back("SDL_RENDER_DRIVER=" + renderer);
    return window_.start(argv, "zmview", env) &&
           wait_until([&] { return read_png(folder_.path("dump.png"), dump_); },
                      ProgramWindow::STEP_SECONDS) &&
           window_.move(0, 0);
  }
  const RgbImage& dump() const { return dump_; }
  // Resizes, then photographs until the window has the size it should
  // come out at (by default the one asked for) and shows the dump as
  // `method` scales it, or a generous while has passed.
  bool resize_and_photograph(int width, int height, ExpectedScale method, RgbImage& shot,
                             int out_width = 0, int out_height = 0) const {
    if (out_width == 0) out_width = width;
    if (out_height == 0) out_height = height;
    window_.resize(width, height);
    return window_.photograph_until(shot, [&](const RgbImage& s) {
      return s.width == out_width && s.height == out_height &&
             differing_pixels(s, dump_, method) == 0;
    });
  }
  // Photographs the screen (or the window) until it shows the dump.
  bool photograph_until_shown(RgbImage& shot, bool whole_screen) const {
    return window_.photograph_until(
        shot, [&](const RgbImage& s) { return differing_pixels(s, dump_) == 0; }, whole_screen);
  }
  void keys(const std::string& names) const { window_.keys(names); }
  std::string output() const { return window_.output(); }

 private:
  const TempFolder& folder_;
  ProgramWindow window_;
  RgbImage dump_;
};

bool can_run(std::string* why) {
  if (!have_window_tools(why)) {
    *why += " is not installed";
    return false;
  }
  if (!file_exists(built_program("zmview"))) {
    *why = "zmview not built";
    return false;
  }
  return true;
}

const std::vector<std::pair<int, int>> SIZES = {{640, 480}, {800, 600},  {1024, 768}, {1920, 1080},
                                                {700, 900}, {1000, 500}, {1152, 864}};

// A way of drawing: SDL's renderer named (or none: whatever the machine
// has), and whether the X server shares memory with its programs.
struct Drawing {
  const char* name;
  const char* renderer;
  bool shared_memory;
};

void PrintTo(const Drawing& drawing, std::ostream* out) { *out << drawing.name; }

class BrowserAtEverySize : public ::testing::TestWithParam<Drawing> {};

TEST_P(BrowserAtEverySize, IsTheDumpScaledSharpAndCentredWithEveryLineKept) {
  std::string why;
  if (!can_run(&why)) GTEST_SKIP() << why;
  TempFolder x_files, folder;
  std::vector<std::string> server_options;
  if (!GetParam().shared_memory) server_options = {"-extension", "MIT-SHM"};
  XvfbDisplay display(x_files, LARGE_SCREEN, server_options);
  ASSERT_TRUE(display.start());
  BrowserWindow browser(folder, display);
  ASSERT_TRUE(browser.start({}, GetParam().renderer)) << browser.output();
  ASSERT_EQ(browser.dump().width, 640);
  ASSERT_EQ(browser.dump().height, 350);
  for (auto [w, h] : SIZES) {
    RgbImage shot;
    EXPECT_TRUE(browser.resize_and_photograph(w, h, ExpectedScale::SHARP, shot))
        << w << "x" << h << ": " << differing_pixels(shot, browser.dump()) << " pixels differ";
    EXPECT_EQ(lost_lines(shot, browser.dump()), 0) << w << "x" << h;
  }
}

// OpenGL here is in software, so with no renderer named our scaler draws:
// into an image shared with the server, or, where the server shares none,
// into the window's surface; "opengl" is SDL's renderer, as on a machine
// with a GPU.
INSTANTIATE_TEST_SUITE_P(EveryWayOfDrawing, BrowserAtEverySize,
                         ::testing::Values(Drawing{"OwnScalerSharedImage", "", true},
                                           Drawing{"OwnScalerOverTheWire", "", false},
                                           Drawing{"Renderer", "opengl", true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BrowserWindow, IsNeverSmallerThan640By480) {
  std::string why;
  if (!can_run(&why)) GTEST_SKIP() << why;
  TempFolder x_files, folder;
  XvfbDisplay display(x_files);
  ASSERT_TRUE(display.start());
  BrowserWindow browser(folder, display);
  ASSERT_TRUE(browser.start({}, "")) << browser.output();
  // Without a window manager nothing else stops the shrinking.
  for (auto [w, h, want_w, want_h] :
       {std::tuple{500, 400, 640, 480}, std::tuple{300, 900, 640, 900}}) {
    RgbImage shot;
    EXPECT_TRUE(browser.resize_and_photograph(w, h, ExpectedScale::SHARP, shot, want_w, want_h))
        << w << "x" << h << " came out " << shot.width << "x" << shot.height;
    EXPECT_EQ(lost_lines(shot, browser.dump()), 0);
  }
}

// No window manager here: full screen is ours, not one asked of a manager.
TEST(BrowserWindow, AltEnterShowsTheSamePictureOnTheWholeScreenAndBack) {
  std::string why;
  if (!can_run(&why)) GTEST_SKIP() << why;
  TempFolder x_files, folder;
  XvfbDisplay display(x_files);
  ASSERT_TRUE(display.start());
  BrowserWindow browser(folder, display);
  ASSERT_TRUE(browser.start({}, "")) << browser.output();
  RgbImage before, screen, after;
  ASSERT_TRUE(browser.photograph_until_shown(before, false));
  browser.keys("alt+Return");
  EXPECT_TRUE(browser.photograph_until_shown(screen, true))
      << differing_pixels(screen, browser.dump()) << " pixels differ";
  EXPECT_EQ(screen.width, 1280);
  EXPECT_EQ(lost_lines(screen, browser.dump()), 0);
  browser.keys("alt+Return");
  EXPECT_TRUE(browser.photograph_until_shown(after, false));
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  EXPECT_EQ(after.rgb, before.rgb);
}

TEST(BrowserWindow, ScalesAsTheOptionSays) {
  std::string why;
  if (!can_run(&why)) GTEST_SKIP() << why;
  for (auto [option, method] : {std::pair{"--scale=nearest", ExpectedScale::NEAREST},
                                std::pair{"--scale=smooth", ExpectedScale::SMOOTH}}) {
    TempFolder x_files, folder;
    XvfbDisplay display(x_files);
    ASSERT_TRUE(display.start());
    BrowserWindow browser(folder, display);
    ASSERT_TRUE(browser.start({option}, "")) << browser.output();
    RgbImage shot;
    EXPECT_TRUE(browser.resize_and_photograph(800, 600, method, shot)) << option;
    // The comparison tells the methods apart.
    EXPECT_GT(differing_pixels(shot, browser.dump(), ExpectedScale::SHARP), 1000) << option;
  }
}

// The check of lost lines is no formality: a window below 640 x 480 (which
// the old window allowed) drops rows and columns of the font.
TEST(LostLines, FindsTheRowsAndColumnsATooSmallWindowDrops) {
  RgbImage dump;
  dump.width = 640;
  dump.height = 350;
  dump.rgb.assign(640 * 350 * 3, 0);
  // One-pixel stripes across and down, as strokes of a font are.
  for (int y = 0; y < dump.height; ++y) {
    for (int x = 0; x < dump.width; ++x) {
      if (y % 4 == 0 || x % 5 == 0) {
        for (int c = 0; c < 3; ++c) dump.rgb[(size_t(y) * 640 + size_t(x)) * 3 + size_t(c)] = 255;
      }
    }
  }
  EXPECT_GT(lost_lines(expected_window(dump, 560, 420, ExpectedScale::NEAREST), dump), 0);
  EXPECT_GT(lost_lines(expected_window(dump, 560, 420, ExpectedScale::SHARP), dump), 0);
  EXPECT_EQ(lost_lines(expected_window(dump, 960, 720, ExpectedScale::SHARP), dump), 0);
  EXPECT_EQ(lost_lines(expected_window(dump, 700, 900, ExpectedScale::SHARP), dump), 0);
}

}  // namespace
