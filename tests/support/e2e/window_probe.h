#pragma once
// A virtual X display of our own for one test (Xvfb), the windows on it
// found, typed into (xdotool) and photographed (ImageMagick's import), and
// the PNG pictures read back. Every tool runs under a time limit.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/e2e/process.h"
#include "tests/support/e2e/temp_folder.h"

struct RgbImage {
  static constexpr int BYTES_PER_PIXEL = 3;
  static constexpr uint32_t OUTSIDE = 0xFF000000;  // no colour has these bits

  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // row by row
  // The pixel as 0xRRGGBB; OUTSIDE past the picture or what was read of it.
  uint32_t at(int x, int y) const;
};
bool read_png(const std::string& path, RgbImage& image);

// Xvfb, xdotool and import are all there; else the first one missing.
bool have_window_tools(std::string* missing);

class XvfbDisplay {
 public:
  // The server's own files (its log, its display number) go in `folder`;
  // the screen is WIDTHxHEIGHTxDEPTH; `server_options` go to Xvfb as well
  // (e.g. "-extension", "MIT-SHM" for a server that shares no memory, as
  // one across a network).
  explicit XvfbDisplay(const TempFolder& folder, std::string screen = "1280x1024x24",
                       std::vector<std::string> server_options = {})
      : folder_(folder), screen_(std::move(screen)), server_options_(std::move(server_options)) {}
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool start();
  // The server goes away, as at a logout or a crash.
  void stop() { server_.stop(); }
  const std::string& name() const { return name_; }  // ":N"
  // "DISPLAY=:N", for a program's environment.
  std::string variable() const { return "DISPLAY=" + name_; }
  // An X tool run against this display.
  RunResult run(const std::string& tool, const std::vector<std::string>& args) const;

 private:
  const TempFolder& folder_;
  std::string screen_;
  std::vector<std::string> server_options_;
  BackgroundProcess server_;
  std::string name_;
};

// One top-level window of a display, found by its exact title.
class WindowProbe {
 public:
  explicit WindowProbe(const XvfbDisplay& display) : display_(display) {}

  // Waits up to `seconds` for exactly one window of that title.
  bool find(const std::string& title, double seconds);
  // The window's title now ("" when it cannot be read).
  std::string title() const;
  // Keys by xdotool's names, typed into the window after focusing it.
  void keys(const std::string& names) const;
  bool resize(int width, int height) const;
  // Asks the window to close, as a window manager's close button does.
  bool close() const;
  // The server drops the window's client, as xkill does.
  bool kill_client() const;
  bool move(int x, int y) const;
  // A screenshot of the window, saved at `png_path` and read back.
  bool photograph(const std::string& png_path, RgbImage& shot) const;
  // The whole screen of the display, as a full-screen window shows.
  bool photograph_screen(const std::string& png_path, RgbImage& shot) const;

 private:
  const XvfbDisplay& display_;
  std::string id_;
};

// How the window should have scaled the picture, worked out here on its
// own, pixel by pixel, in floating point.
enum class ExpectedScale { SHARP, NEAREST, SMOOTH };
// The largest 4:3 rectangle centred in a width x height window.
struct FourByThree {
  int x, y, width, height;
};
FourByThree four_by_three_area(int width, int height);
// The dump as the window should show it at `width` x `height`: scaled into
// the centred 4:3 rectangle, black around it.
RgbImage expected_window(const RgbImage& dump, int width, int height, ExpectedScale method);
// Pixels of a window screenshot that differ from expected_window: by more
// than rounding in any colour (sharp, smooth), or from every dump pixel at
// and next to where it maps (nearest).
int differing_pixels(const RgbImage& shot, const RgbImage& dump,
                     ExpectedScale method = ExpectedScale::SHARP);
// Rows and columns of the dump that the shot lost: a line is kept when some
// window line within its span is nearer to it than to its neighbours
// wherever the three differ (judged where the picture is even across the
// other way, so blending along that axis does not blur the judgement).
int lost_lines(const RgbImage& shot, const RgbImage& dump);
