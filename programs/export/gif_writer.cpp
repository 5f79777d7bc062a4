#include "programs/export/gif_writer.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "programs/export/block_scale.h"

namespace {

constexpr int COLOURS = 256;
constexpr int COLOUR_BITS = 8;
constexpr Nanos HUNDREDTH = 10 * NS_PER_MS;
constexpr uint8_t DISPOSE_KEEP = 1;
constexpr uint8_t HAS_TRANSPARENT = 1;
constexpr int GRAPHICS_CONTROL_BYTES = 4;
constexpr int LOOP_BLOCK_BYTES = 3;
// Browsers and players show a frame of less than two hundredths for a tenth
// of a second: a picture that would stay less is taken over by the next.
constexpr int64_t SHORTEST = 2;

// A frame's rectangle (inclusive) and its transparent colour number, if any.
struct Change {
  int x0, y0, x1, y1;
  int transparent;
};

struct Frame {
  std::vector<uint8_t> pixels;
  DacColour dac[COLOURS]{};
  Nanos at = 0;
};

bool same_colours(const DacColour* a, const DacColour* b) {
  return std::memcmp(a, b, sizeof(DacColour) * COLOURS) == 0;
}

ColorMapObject* colour_map(const DacColour* dac) {
  ColorMapObject* map = GifMakeMapObject(COLOURS, nullptr);
  if (map == nullptr) return nullptr;
  for (int i = 0; i < COLOURS; ++i) {
    map->Colors[i].Red = dac_to_8bit(dac[i].r);
    map->Colors[i].Green = dac_to_8bit(dac[i].g);
    map->Colors[i].Blue = dac_to_8bit(dac[i].b);
  }
  return map;
}

// The screen descriptor's pixel aspect: (byte + 15) / 64 is a pixel's width
// over its height; 0 says nothing, which viewers take as square.
uint8_t aspect_byte(PixelShape shape) {
  if (shape.square()) return 0;
  constexpr double SIXTY_FOURTHS = 64, OFFSET = 15, LOWEST = 1, HIGHEST = 255;
  double byte = std::round(SIXTY_FOURTHS * shape.num / shape.den - OFFSET);
  return static_cast<uint8_t>(std::clamp(byte, LOWEST, HIGHEST));
}

// Hundredths from the first picture to `at`, rounded to the nearest.
int64_t hundredths(Nanos at) { return (at + HUNDREDTH / 2) / HUNDREDTH; }

}  // namespace

struct GifWriter::State {
  GifFileType* gif = nullptr;
  int width = 0, height = 0;
  DacColour global[COLOURS]{};
  bool have_pending = false;
  Frame pending;  // shown, its delay not known yet
  bool have_written = false;
  Frame written;  // what the screen of the GIF holds
  std::vector<uint8_t> scaled;
  std::vector<GifPixelType> row;  // as sent
  std::string failure;

  ~State() {
    if (gif != nullptr) {
      int error = 0;
      EGifCloseFile(gif, &error);
    }
  }

  bool fail(const char* what) {
    if (failure.empty()) failure = std::string("cannot write the GIF: ") + what;
    return false;
  }

  // Whether pixel `i` of `f` shows another colour than the GIF's screen.
  bool changed(const Frame& f, size_t i) const {
    const DacColour& a = f.dac[f.pixels[i]];
    const DacColour& b = written.dac[written.pixels[i]];
    return a.r != b.r || a.g != b.g || a.b != b.b;
  }

  // The rectangle of the pixels whose colour changed, and a colour number
  // none of them has: the rest of the rectangle is sent as that number,
  // transparent, so the screen keeps what it shows there (-1: every number
  // is taken, all is sent).
  Change changes(const Frame& f) const {
    Change c{width, height, -1, -1, -1};
    bool used[COLOURS] = {};
    for (int y = 0; y < height; ++y) {
      const size_t start = static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        if (!changed(f, start + static_cast<size_t>(x))) continue;
        used[f.pixels[start + static_cast<size_t>(x)]] = true;
        c.x0 = std::min(c.x0, x);
        c.x1 = std::max(c.x1, x);
        c.y0 = std::min(c.y0, y);
        c.y1 = y;
      }
    }
    // Nothing changed: one pixel carries the delay.
    if (c.x1 < 0) return Change{0, 0, 0, 0, -1};
    for (int i = 0; i < COLOURS && c.transparent < 0; ++i)
      if (!used[i]) c.transparent = i;
    return c;
  }

  bool put(const Frame& f, int64_t delay) {
    const Change c = have_written ? changes(f) : Change{0, 0, width - 1, height - 1, -1};
    const bool transparent = c.transparent >= 0;
    uint8_t control[GRAPHICS_CONTROL_BYTES] = {
        static_cast<uint8_t>(DISPOSE_KEEP << 2 | (transparent ? HAS_TRANSPARENT : 0)),
        static_cast<uint8_t>(delay & 0xFF), static_cast<uint8_t>((delay >> 8) & 0xFF),
        static_cast<uint8_t>(transparent ? c.transparent : 0)};
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, GRAPHICS_CONTROL_BYTES, control) != GIF_OK)
      return fail("frame delay");
    ColorMapObject* local = same_colours(f.dac, global) ? nullptr : colour_map(f.dac);
    const int w = c.x1 - c.x0 + 1, h = c.y1 - c.y0 + 1;
    bool ok = EGifPutImageDesc(gif, c.x0, c.y0, w, h, false, local) == GIF_OK;
    row.resize(static_cast<size_t>(w));
    for (int y = c.y0; ok && y <= c.y1; ++y) {
      const size_t start = static_cast<size_t>(y) * width + c.x0;
      for (int x = 0; x < w; ++x) {
        const size_t i = start + static_cast<size_t>(x);
        row[static_cast<size_t>(x)] =
            transparent && !changed(f, i) ? static_cast<GifPixelType>(c.transparent) : f.pixels[i];
      }
      ok = EGifPutLine(gif, row.data(), w) == GIF_OK;
    }
    GifFreeMapObject(local);
    // The library keeps its copy of a frame's own colours until the next
    // frame that has some, and loses it at one that has none: let it go now.
    if (gif->Image.ColorMap != nullptr) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    if (!ok) return fail("picture");
    written = f;
    have_written = true;
    return true;
  }

  // Writes the pending frame now that its successor's time is known; a
  // frame whose delay rounds to nothing is passed over, its successor
  // taking its place.
  bool settle(Nanos next) {
    if (!have_pending) return true;
    int64_t delay = hundredths(next) - hundredths(pending.at);
    if (delay < SHORTEST) return true;
    constexpr int64_t LONGEST = 0xFFFF;
    // A still longer than the field holds is split into several frames.
    while (delay > LONGEST) {
      if (!put(pending, LONGEST)) return false;
      delay -= LONGEST;
    }
    return put(pending, delay);
  }
};

GifWriter::GifWriter() : s_(std::make_unique<State>()) {}
GifWriter::~GifWriter() = default;

bool GifWriter::open(int fd, int width, int height, const DacColour* palette, bool loops,
                     std::string& error) {
  State& s = *s_;
  s.width = width;
  s.height = height;
  std::memcpy(s.global, palette, sizeof s.global);
  int code = 0;
  int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  s.gif = own >= 0 ? EGifOpenFileHandle(own, &code) : nullptr;
  if (s.gif == nullptr) {
    if (own >= 0) close(own);
    error = "cannot start the GIF";
    return false;
  }
  EGifSetGifVersion(s.gif, true);
  s.gif->AspectByte =
      aspect_byte(four_by_three_pixel(GRAPHICS_WIDTH, GRAPHICS_HEIGHT, width, height));
  ColorMapObject* map = colour_map(palette);
  bool ok =
      map != nullptr && EGifPutScreenDesc(s.gif, width, height, COLOUR_BITS, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  if (ok && loops) {
    static const char NETSCAPE[] = "NETSCAPE2.0";
    const uint8_t forever[LOOP_BLOCK_BYTES] = {1, 0, 0};
    ok = EGifPutExtensionLeader(s.gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(s.gif, sizeof NETSCAPE - 1, NETSCAPE) == GIF_OK &&
         EGifPutExtensionBlock(s.gif, LOOP_BLOCK_BYTES, forever) == GIF_OK &&
         EGifPutExtensionTrailer(s.gif) == GIF_OK;
  }
  if (!ok) {
    error = "cannot write the GIF's header";
    return false;
  }
  s.scaled.resize(static_cast<size_t>(width) * height);
  return true;
}

bool GifWriter::picture(const uint8_t* indices, const DacColour* dac, Nanos at) {
  State& s = *s_;
  if (!s.failure.empty()) return false;
  if (!s.settle(at)) return false;
  block_scale(indices, GRAPHICS_WIDTH, GRAPHICS_HEIGHT, s.scaled.data(), s.width, s.height);
  // A frame too soon after the one before takes its place and its time.
  if (!(s.have_pending && hundredths(at) - hundredths(s.pending.at) < SHORTEST)) s.pending.at = at;
  s.pending.pixels = s.scaled;
  std::memcpy(s.pending.dac, dac, sizeof s.pending.dac);
  s.have_pending = true;
  return true;
}

bool GifWriter::finish(Nanos end, std::string& error) {
  State& s = *s_;
  bool ok = s.failure.empty() && s.settle(end);
  // A film that ended right after its last picture still shows it, as
  // briefly as a frame may.
  if (ok && s.have_pending && hundredths(end) - hundredths(s.pending.at) < SHORTEST)
    ok = s.put(s.pending, SHORTEST);
  int code = 0;
  if (EGifCloseFile(s.gif, &code) != GIF_OK) ok = ok && s.fail("closing");
  s.gif = nullptr;
  if (!ok) error = s.failure;
  return ok;
}
