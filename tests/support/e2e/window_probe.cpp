#include "tests/support/e2e/window_probe.h"

#include <png.h>

#include <algorithm>
#include <sstream>

#include "platform/host/window_backend.h"
#include "tests/support/e2e/host_files.h"

namespace {
constexpr double SERVER_START_SECONDS = 20;
constexpr double TOOL_SECONDS = 10;
constexpr const char* SCREEN_GEOMETRY = "1280x1024x24";
constexpr int KEY_DELAY_MS = 30;
constexpr int RED_SHIFT = 16, GREEN_SHIFT = 8;

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}
}  // namespace

uint32_t RgbImage::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return OUTSIDE;
  size_t offset = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                  BYTES_PER_PIXEL;
  if (offset + BYTES_PER_PIXEL > rgb.size()) return OUTSIDE;
  const uint8_t* p = &rgb[offset];
  return (uint32_t{p[0]} << RED_SHIFT) | (uint32_t{p[1]} << GREEN_SHIFT) | p[2];
}

bool read_png(const std::string& path, RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
  bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
  png_image_free(&png);
  if (!ok) image = RgbImage{};
  return ok;
}

bool have_window_tools(std::string* missing) {
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (!tool_available(tool)) {
      *missing = tool;
      return false;
    }
  }
  return true;
}

bool XvfbDisplay::start() {
  std::string number_file = folder_.path("xvfb-display");
  // The server picks a free display itself and writes its number to fd 3.
  if (!server_.start(
          {"Xvfb", "-displayfd", "3", "-screen", "0", SCREEN_GEOMETRY, "-nolisten", "tcp"}, {},
          folder_.path("xvfb-output"), number_file)) {
    return false;
  }
  bool up = wait_until(
      [&] {
        std::string text = read_text(number_file);
        return !text.empty() && text.back() == '\n';
      },
      SERVER_START_SECONDS);
  if (!up) return false;
  name_ = ":" + trimmed(read_text(number_file));
  return true;
}

RunResult XvfbDisplay::run(const std::string& tool, const std::vector<std::string>& args) const {
  return run_program(tool, args, "", {variable()}, TOOL_SECONDS);
}

bool WindowProbe::find(const std::string& title, double seconds) {
  return wait_until(
      [&] {
        std::vector<std::string> ids =
            words(display_.run("xdotool", {"search", "--name", "^" + title + "$"}).out);
        if (ids.size() != 1) return false;
        id_ = ids[0];
        return true;
      },
      seconds);
}

void WindowProbe::keys(const std::string& names) const {
  std::vector<std::string> args = {"windowfocus", "--sync",  id_,
                                   "key",         "--delay", std::to_string(KEY_DELAY_MS)};
  for (const std::string& name : words(names)) args.push_back(name);
  display_.run("xdotool", args);
}

bool WindowProbe::resize(int width, int height) const {
  return display_
             .run("xdotool",
                  {"windowsize", "--sync", id_, std::to_string(width), std::to_string(height)})
             .status == 0;
}

bool WindowProbe::photograph(const std::string& png_path, RgbImage& shot) const {
  if (display_.run("import", {"-window", id_, "png:" + png_path}).status != 0) return false;
  return read_png(png_path, shot);
}

int differing_pixels(const RgbImage& shot, const RgbImage& dump) {
  double scale = std::min(shot.width / double(WINDOW_LOGICAL_WIDTH),
                          shot.height / double(WINDOW_LOGICAL_HEIGHT));
  int vw = int(WINDOW_LOGICAL_WIDTH * scale), vh = int(WINDOW_LOGICAL_HEIGHT * scale);
  int vx = (shot.width - vw) / 2, vy = (shot.height - vh) / 2;
  int differing = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      uint32_t seen = shot.at(x, y);
      if (x < vx || x >= vx + vw || y < vy || y >= vy + vh) {
        differing += seen != 0;
        continue;
      }
      int sx = int((x - vx + 0.5) * dump.width / vw), sy = int((y - vy + 0.5) * dump.height / vh);
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy) {
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          found = dump.at(sx + dx, sy + dy) == seen;
        }
      }
      differing += !found;
    }
  }
  return differing;
}
