#pragma once
// A virtual X display of our own for one test (Xvfb), the windows on it
// found, typed into (xdotool) and photographed (ImageMagick's import), and
// the PNG pictures read back. Every tool runs under a time limit.
#include <cstdint>
#include <string>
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
  // The server's own files (its log, its display number) go in `folder`.
  explicit XvfbDisplay(const TempFolder& folder) : folder_(folder) {}
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool start();
  const std::string& name() const { return name_; }  // ":N"
  // "DISPLAY=:N", for a program's environment.
  std::string variable() const { return "DISPLAY=" + name_; }
  // An X tool run against this display.
  RunResult run(const std::string& tool, const std::vector<std::string>& args) const;

 private:
  const TempFolder& folder_;
  BackgroundProcess server_;
  std::string name_;
};

// One top-level window of a display, found by its exact title.
class WindowProbe {
 public:
  explicit WindowProbe(const XvfbDisplay& display) : display_(display) {}

  // Waits up to `seconds` for exactly one window of that title.
  bool find(const std::string& title, double seconds);
  // Keys by xdotool's names, typed into the window after focusing it.
  void keys(const std::string& names) const;
  bool resize(int width, int height) const;
  // A screenshot of the window, saved at `png_path` and read back.
  bool photograph(const std::string& png_path, RgbImage& shot) const;

 private:
  const XvfbDisplay& display_;
  std::string id_;
};

// Pixels of a window screenshot that differ from the dump scaled into the
// 4:3 area the window letterboxes (nearest neighbour: each window pixel must
// be a dump pixel at, or next to, where it maps), plus any non-black
// letterbox pixel.
int differing_pixels(const RgbImage& shot, const RgbImage& dump);
