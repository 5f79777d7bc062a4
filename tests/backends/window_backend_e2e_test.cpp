// The window backend on a virtual X display: the probe program's window is
// typed into with xdotool and photographed with ImageMagick's import; the
// photograph must be the probe's own dump-png, scaled sharp to 4:3.
// Closing the window is tried in-process, since without a window manager
// nothing else can ask a window to close.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/devices/keyboard.h"
#include "platform/host/backend.h"
#include "platform/host/window_backend.h"
#include "platform/machine/machine.h"
#include "tests/backends/probe_program.h"
#include "tests/support/e2e/host_files.h"
#include "tests/support/e2e/process.h"
#include "tests/support/e2e/temp_folder.h"
#include "tests/support/e2e/window_probe.h"
#include "tests/support/test_machine.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// What SDL and the X, D-Bus and GL libraries keep to the end of the process
// is theirs; the leak checker of the sanitizer build is to look at ours.
void ignore_library_leaks() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
}

constexpr double START_SECONDS = 20;
constexpr double STEP_SECONDS = 10;
constexpr double PRESENT_SECONDS = 5;

class ProbeWindow {
 public:
  ProbeWindow(const TempFolder& folder, const XvfbDisplay& display)
      : folder_(folder), window_(display), display_(display) {}

  bool start() {
    bool started = probe_.start(
        {probe_program(), "--display=window"},
        {display_.variable(), "ZM_PROBE_LOG=" + folder_.path("log"),
         // The window remembers its size there, not in the user's.
         "XDG_CONFIG_HOME=" + folder_.path("cfg"), "ZM_PROBE_PNG=" + folder_.path("dump.png"),
         // The X, D-Bus and GL libraries keep memory in threads of
         // their own to the end; the leak check is for our code.
         "ASAN_OPTIONS=detect_leaks=0"},
        folder_.path("output"));
    if (!started || !wait_until([&] { return !log().empty(); }, START_SECONDS)) return false;
    return window_.find("zm_backend_probe", START_SECONDS);
  }
  void keys(const std::string& names) const { window_.keys(names); }
  std::vector<std::string> log() const { return read_lines(folder_.path("log")); }
  bool wait_log(size_t lines) const {
    return wait_until([&] { return log().size() >= lines; }, STEP_SECONDS);
  }
  // A dump-png by the probe, then a photograph once the window has shown it.
  bool dump_and_photograph(RgbImage& dump, RgbImage& shot) const {
    size_t before = log().size();
    keys("d");
    if (!wait_log(before + 2) || line_at(log(), before + 1) != "DUMPED") return false;
    // The window presents within a frame or two; photograph until it matches
    // or a generous while has passed.
    bool ok = read_png(folder_.path("dump.png"), dump);
    wait_until(
        [&] {
          return ok && window_.photograph(folder_.path("shot.png"), shot) &&
                 differing_pixels(shot, dump) == 0;
        },
        PRESENT_SECONDS);
    return ok && shot.width > 0;
  }
  // After a resize: photograph until the new size shows `dump` letterboxed.
  bool resize_and_photograph(int width, int height, const RgbImage& dump, RgbImage& shot) const {
    window_.resize(width, height);
    return wait_until(
        [&] {
          return window_.photograph(folder_.path("shot.png"), shot) && shot.width == width &&
                 shot.height == height && differing_pixels(shot, dump) == 0;
        },
        PRESENT_SECONDS);
  }
  int exit_status(double seconds) { return probe_.wait(seconds); }

 private:
  const TempFolder& folder_;
  WindowProbe window_;
  const XvfbDisplay& display_;
  BackgroundProcess probe_;
};

TEST(WindowEndToEnd, ShowsTheScreenAsDumpedTakesKeysAndQuits) {
  std::string missing;
  if (!have_window_tools(&missing)) GTEST_SKIP() << missing << " is not installed";
  TempFolder folder;
  XvfbDisplay display(folder);
  ASSERT_TRUE(display.start());
  ProbeWindow probe(folder, display);
  ASSERT_TRUE(probe.start());

  probe.keys("F1 Up Escape a shift+a KP_Add KP_Subtract KP_Multiply KP_Divide ctrl+F1 alt+x");
  const std::vector<std::string> codes = {"3B00", "4800", "011B", "1E61", "1E41", "4E2B",
                                          "4A2D", "372A", "352F", "5E00", "2D00"};
  ASSERT_TRUE(probe.wait_log(1 + codes.size()));
  std::vector<std::string> log = probe.log();
  EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), codes);

  RgbImage dump, shot;
  ASSERT_TRUE(probe.dump_and_photograph(dump, shot));
  EXPECT_EQ(dump.width, 640);
  EXPECT_EQ(dump.height, 350);
  EXPECT_EQ(shot.width * 3, shot.height * 4) << shot.width << "x" << shot.height;
  EXPECT_EQ(differing_pixels(shot, dump), 0);

  // Wider and narrower than 4:3: bars at the sides, then above and below.
  for (auto [w, h] : {std::pair{1000, 500}, std::pair{700, 800}}) {
    EXPECT_TRUE(probe.resize_and_photograph(w, h, dump, shot)) << w << "x" << h;
    EXPECT_EQ(differing_pixels(shot, dump), 0) << w << "x" << h;
  }

  RgbImage text_dump = dump;
  probe.keys("g");
  ASSERT_TRUE(probe.dump_and_photograph(dump, shot));
  EXPECT_GT(differing_pixels(shot, text_dump), 10000);  // the comparison does tell pictures apart
  EXPECT_EQ(dump.width, 320);
  EXPECT_EQ(dump.height, 200);
  EXPECT_EQ(differing_pixels(shot, dump), 0);

  probe.keys("q");
  EXPECT_EQ(probe.exit_status(10), 0);
}

// In-process: a real window on our own display, events pushed through SDL.
class WindowBackendOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!tool_available("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(display_.start());
    setenv("DISPLAY", display_.name().c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder_.path("cfg").c_str(), 1);
    ignore_library_leaks();
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(window_display_available());
    std::string error;
    backend_ = make_window_backend("zm_backend_test", ScaleMethod::SHARP, &error);
    ASSERT_NE(backend_, nullptr) << error;
    backend_->pump();
  }
  void TearDown() override {
    if (backend_) backend_->shutdown();
  }
  static SDL_Window* window() {
    for (Uint32 id = 1; id < 16; ++id) {
      if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    }
    return nullptr;
  }
  static void push_key(SDL_Keycode key, Uint16 modifiers) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(window());
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = modifiers;
    SDL_PushEvent(&e);
  }

  TempFolder folder_;
  XvfbDisplay display_{folder_};
  TestMachine machine_;
  std::unique_ptr<DisplayBackend> backend_;
};

// Closed, the window goes and types Esc, one at a time, whatever else is
// typed; a quit (a signal SDL caught) still switches the machine off.
TEST_F(WindowBackendOnDisplay, ClosingTheWindowTypesEscUntilTheProgramEnds) {
  ASSERT_NE(window(), nullptr);
  EXPECT_TRUE(backend_->interactive());
  keyboard_reset();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(window());
  SDL_PushEvent(&e);
  backend_->pump();
  EXPECT_NE(SDL_GetWindowFlags(window()) & SDL_WINDOW_HIDDEN, 0u);
  constexpr uint16_t ESC_KEYSTROKE = 0x011B;
  ASSERT_EQ(keyboard_buffered(), 1);
  EXPECT_EQ(keyboard_peek(), ESC_KEYSTROKE);
  push_key(SDLK_RETURN, 0);
  backend_->pump();
  ASSERT_EQ(keyboard_buffered(), 1);
  EXPECT_EQ(keyboard_pop(), ESC_KEYSTROKE);
  backend_->pump();
  ASSERT_EQ(keyboard_buffered(), 1);
  EXPECT_EQ(keyboard_pop(), ESC_KEYSTROKE);
  EXPECT_FALSE(backend_->nothing_to_show()) << "the pump must go on typing";
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_THROW(backend_->pump(), MachinePowerOff);
}

TEST_F(WindowBackendOnDisplay, AltEnterCoversTheDisplayAndBackTypingNothing) {
  ASSERT_NE(window(), nullptr);
  keyboard_reset();
  int w0, h0, x0, y0;
  SDL_GetWindowSize(window(), &w0, &h0);
  SDL_GetWindowPosition(window(), &x0, &y0);
  SDL_Rect display;
  ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
  push_key(SDLK_RETURN, KMOD_LALT);
  backend_->pump();
  int w, h, x, y;
  SDL_GetWindowSize(window(), &w, &h);
  SDL_GetWindowPosition(window(), &x, &y);
  EXPECT_EQ((std::vector<int>{x, y, w, h}),
            (std::vector<int>{display.x, display.y, display.w, display.h}));
  push_key(SDLK_RETURN, KMOD_LALT);
  backend_->pump();
  SDL_GetWindowSize(window(), &w, &h);
  SDL_GetWindowPosition(window(), &x, &y);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{x0, y0, w0, h0}));
  EXPECT_FALSE(keyboard_has_key());

  push_key(SDLK_RETURN, 0);
  backend_->pump();
  ASSERT_TRUE(keyboard_has_key());
  EXPECT_EQ(keyboard_pop(), 0x1C0D);
}

}  // namespace
