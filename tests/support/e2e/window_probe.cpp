/*
 * Runs a virtual X server, finds and handles one window on it through command line tools, and
 * judges photographs of that window against the picture the program meant to show. The display
 * must be up before the probe is used, and find() must succeed before the calls that need a window
 * id. Photographs travel through a PNG file into an RgbImage. The comparisons then place the
 * source picture in the centred 4:3 area of the window and check either each pixel's colour or
 * whether every source line can still be seen.
 */
#include "tests/support/e2e/window_probe.h"

#include <X11/Xlib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tests/support/e2e/host_files.h"

namespace {
constexpr double SERVER_START_SECONDS = 20;
constexpr double TOOL_SECONDS = 10;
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

// In a picture 320 wide, pixel (5, 2) begins at byte (2 * 320 + 5) * 3 = 1935. Coordinates beyond
// the edges give OUTSIDE, so callers may look at neighbours without checking bounds first.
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
  // PNG_IMAGE_SIZE depends on the format, so the format has to be set before this.
  image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
  bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
  png_image_free(&png);
  // A failed decode leaves an empty picture, not a partly filled one.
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
  std::vector<std::string> argv = {"Xvfb", "-displayfd",    "3",         "-screen",
                                   "0",    screen_.c_str(), "-nolisten", "tcp"};
  argv.insert(argv.end(), server_options_.begin(), server_options_.end());
  if (!server_.start(argv, {}, folder_.path("xvfb-output"), number_file)) {
    return false;
  }
  bool up = wait_until(
      [&] {
        std::string text = read_text(number_file);
        // The newline shows that the number is complete; without it, a "1" could be the first half
        // of "12".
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
        // Several matches are treated like none and the search goes on, so a window that is only
        // briefly there does not get chosen while another matches. `title` goes into a regular
        // expression, anchored at both ends so that a longer title does not match.
        if (ids.size() != 1) return false;
        id_ = ids[0];
        return true;
      },
      seconds);
}

std::string WindowProbe::title() const {
  RunResult r = display_.run("xdotool", {"getwindowname", id_});
  std::string t = r.status == 0 ? r.out : "";
  // Only the newline the tool adds is taken off; spaces at the end belong to the title.
  if (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

void WindowProbe::keys(const std::string& names) const {
  // The keys go to whichever window has the focus, so the focus is set, and waited for, in the
  // same command. `names` is split at spaces: "ctrl+a Return" presses two combinations in turn.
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

// Sends the message a window manager sends when the user closes a window, leaving the program to
// end in its own way, whereas kill_client() cuts off its connection to the server. True means only
// that the message was sent, not that the window has gone.
bool WindowProbe::close() const {
  Display* x = XOpenDisplay(display_.name().c_str());
  if (x == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(id_);
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  bool sent = XSendEvent(x, event.xclient.window, False, NoEventMask, &event) != 0;
  // Waits until the server has processed the request, before the connection is closed.
  XSync(x, False);
  XCloseDisplay(x);
  return sent;
}

bool WindowProbe::kill_client() const {
  return display_.run("xdotool", {"windowkill", id_}).status == 0;
}

bool WindowProbe::move(int x, int y) const {
  return display_
             .run("xdotool", {"windowmove", "--sync", id_, std::to_string(x), std::to_string(y)})
             .status == 0;
}

bool WindowProbe::photograph(const std::string& png_path, RgbImage& shot) const {
  if (display_.run("import", {"-window", id_, "png:" + png_path}).status != 0) return false;
  return read_png(png_path, shot);
}

// The largest centred 4:3 area. For 1920 by 1080 the width is min(1920, 1440) = 1440, the height
// stays 1080 and x is 240, leaving bars at the sides. For 640 by 512 the height becomes 480 and y
// is 16, leaving bars above and below.
FourByThree four_by_three_area(int width, int height) {
  int w = std::min(width, height * 4 / 3);
  int h = std::min(height, width * 3 / 4);
  return {(width - w) / 2, (height - h) / 2, w, h};
}

namespace {
constexpr int CHANNELS = 3;
// GPUs and our scaler weigh in 256ths or so; a lost row or a blend of the
// wrong neighbours is far beyond this.
constexpr int ROUNDING_LEVELS = 6;

// One axis: where output pixel i samples the (possibly enlarged) source.
struct Sample {
  int first, second;
  double weight;  // of `second`
};
// Pixel centres are mapped, hence the halves. NEAREST takes one source pixel with no blend; the
// other methods give two neighbours and the weight of the second. `source` and `target` must be
// above 0.
Sample sample_axis(int i, int source, int target, ExpectedScale method) {
  if (method == ExpectedScale::NEAREST) {
    int s = std::min(int((i + 0.5) * source / target), source - 1);
    return {s, s, 0};
  }
  // SHARP first repeats each source pixel a whole number of times, enough to reach the target, and
  // then blends down. From 200 to 480 the factor is 3 and the enlarged length 600. Pixel 0 lands
  // at 0.125, between copies 0 and 1 of the same source pixel, so it stays pure; pixel 2 lands at
  // 2.625, between source pixels 0 and 1, with weight 0.625.
  int whole = method == ExpectedScale::SHARP ? std::max(1, (target + source - 1) / source) : 1;
  int enlarged = source * whole;
  double u = (i + 0.5) * enlarged / target - 0.5;
  int a = int(std::floor(u));
  double f = u - a;
  int b = a + 1;
  // At the edges both positions may fall on the same pixel, which repeats the border instead of
  // reading past it. The weight was taken before this and then makes no difference.
  a = std::clamp(a, 0, enlarged - 1);
  b = std::clamp(b, 0, enlarged - 1);
  return {a / whole, b / whole, f};
}

// Channel 0 is red, 1 green and 2 blue, by shifts of 16, 8 and 0.
uint8_t channel(uint32_t rgb, int c) { return uint8_t(rgb >> (RED_SHIFT - 8 * c)); }
}  // namespace

RgbImage expected_window(const RgbImage& dump, int width, int height, ExpectedScale method) {
  RgbImage out;
  out.width = width;
  out.height = height;
  // Filled with black, which is what remains in the bars around the picture.
  out.rgb.assign(size_t(width) * size_t(height) * RgbImage::BYTES_PER_PIXEL, 0);
  FourByThree area = four_by_three_area(width, height);
  for (int y = 0; y < area.height; ++y) {
    Sample sy = sample_axis(y, dump.height, area.height, method);
    for (int x = 0; x < area.width; ++x) {
      Sample sx = sample_axis(x, dump.width, area.width, method);
      uint8_t* p = &out.rgb[(size_t(area.y + y) * size_t(width) + size_t(area.x + x)) *
                            RgbImage::BYTES_PER_PIXEL];
      for (int c = 0; c < CHANNELS; ++c) {
        // Blends along x on the two source rows; the results are then blended along y and rounded
        // once, at the end.
        double top = channel(dump.at(sx.first, sy.first), c) * (1 - sx.weight) +
                     channel(dump.at(sx.second, sy.first), c) * sx.weight;
        double bottom = channel(dump.at(sx.first, sy.second), c) * (1 - sx.weight) +
                        channel(dump.at(sx.second, sy.second), c) * sx.weight;
        p[c] = uint8_t(std::lround(top * (1 - sy.weight) + bottom * sy.weight));
      }
    }
  }
  return out;
}

bool WindowProbe::photograph_screen(const std::string& png_path, RgbImage& shot) const {
  if (display_.run("import", {"-window", "root", "png:" + png_path}).status != 0) return false;
  return read_png(png_path, shot);
}

// Counts the window pixels that do not fit the dump, or gives -1 when either picture is empty, so
// that a missing photograph is not mistaken for a perfect match.
int differing_pixels(const RgbImage& shot, const RgbImage& dump, ExpectedScale method) {
  if (shot.width <= 0 || shot.height <= 0 || dump.width <= 0 || dump.height <= 0) return -1;
  FourByThree area = four_by_three_area(shot.width, shot.height);
  RgbImage expected = expected_window(dump, shot.width, shot.height, method);
  int differing = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      uint32_t seen = shot.at(x, y);
      bool inside =
          x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
      if (!inside) {
        // The bars must be exactly black; no rounding is allowed for there.
        differing += seen != 0;
        continue;
      }
      if (method == ExpectedScale::NEAREST) {
        int sx = int((x - area.x + 0.5) * dump.width / area.width);
        int sy = int((y - area.y + 0.5) * dump.height / area.height);
        bool found = false;
        // A scaler may round the other way at the border of a source pixel, so the exact colour
        // may come from any of the nine source pixels around the computed one.
        for (int dy = -1; dy <= 1 && !found; ++dy) {
          for (int dx = -1; dx <= 1 && !found; ++dx) found = dump.at(sx + dx, sy + dy) == seen;
        }
        differing += !found;
        continue;
      }
      uint32_t want = expected.at(x, y);
      bool close = true;
      for (int c = 0; c < CHANNELS; ++c) {
        // The limit holds for each channel by itself: 200 against 206 passes, 200 against 207 does
        // not.
        close = close && std::abs(int(channel(seen, c)) - int(channel(want, c))) <= ROUNDING_LEVELS;
      }
      differing += !close;
    }
  }
  return differing;
}

namespace {
int distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int c = 0; c < CHANNELS; ++c) d += std::abs(int(channel(a, c)) - int(channel(b, c)));
  return d;
}

// Lines along one axis; `pixel(shot_or_dump, along, across)` reads either
// picture with the axes swapped for columns.
template <typename Read>
int lost_along(const RgbImage& shot, const RgbImage& dump, int dump_lines, int dump_length,
               int area_start, int area_lines, int area_cross_start, int area_length, Read read) {
  // Counts the dump lines that no window line shows. A window line shows dump line j if, at every
  // point that can be judged, its colour is at least as near to line j as to the lines before and
  // after it. One such window line is enough.
  int lost = 0;
  for (int j = 0; j < dump_lines; ++j) {
    int first = area_start + int(std::ceil(double(j) * area_lines / dump_lines - 0.5));
    int last = area_start + int(std::ceil(double(j + 1) * area_lines / dump_lines - 0.5)) - 1;
    // No window line is centred on it: the one nearest its centre must do.
    if (last < first) first = last = area_start + int((j + 0.5) * area_lines / dump_lines);
    bool kept = false, judged = false;
    for (int w = first; w <= last && !kept; ++w) {
      bool all_nearer = true;
      for (int t = 0; t < area_length && all_nearer; ++t) {
        int s = std::min(int((t + 0.5) * dump_length / area_length), dump_length - 1);
        uint32_t here = read(dump, s, j);
        // Only where the picture is even across this point.
        bool even = true;
        // Blending along the line would mix in colours from the sides, so the points left and
        // right must equal the centre on all three lines. A line beyond the dump reads OUTSIDE at
        // all three points and counts as even, so the first and last lines can still be judged.
        for (int k = j - 1; k <= j + 1 && even; ++k) {
          uint32_t centre = read(dump, s, k);
          even = read(dump, s - 1, k) == centre && read(dump, s + 1, k) == centre;
        }
        if (!even) continue;
        uint32_t before = read(dump, s, j - 1), after = read(dump, s, j + 1);
        // Where both neighbours have the same colour as the line, its loss would not show.
        if (before == here && after == here) continue;
        judged = true;
        uint32_t seen = read(shot, area_cross_start + t, w);
        int d = distance(seen, here);
        // A tie counts for the line. With a black line beside a white one, grey 0x808080 is 384
        // from black and 381 from white, so it counts as the neighbour's.
        if ((before != here && before != RgbImage::OUTSIDE && distance(seen, before) < d) ||
            (after != here && after != RgbImage::OUTSIDE && distance(seen, after) < d)) {
          all_nearer = false;
        }
      }
      kept = all_nearer;
    }
    // A line with no point to judge is not counted as lost.
    lost += judged && !kept;
  }
  return lost;
}
}  // namespace

// Checks rows and then columns with the same code; the second reader swaps the coordinates, so
// that a column is read as a line. The result is the sum of both.
int lost_lines(const RgbImage& shot, const RgbImage& dump) {
  FourByThree area = four_by_three_area(shot.width, shot.height);
  int rows =
      lost_along(shot, dump, dump.height, dump.width, area.y, area.height, area.x, area.width,
                 [](const RgbImage& image, int along, int line) { return image.at(along, line); });
  int columns =
      lost_along(shot, dump, dump.width, dump.height, area.x, area.width, area.y, area.height,
                 [](const RgbImage& image, int along, int line) { return image.at(line, along); });
  return rows + columns;
}
