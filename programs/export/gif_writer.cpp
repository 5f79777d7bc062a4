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
constexpr int GRAPHICS_CONTROL_BYTES = 4;
constexpr int LOOP_BLOCK_BYTES = 3;
// Browsers and players show a frame of less than two hundredths for a tenth
// of a second: a picture that would stay less is taken over by the next.
constexpr int64_t SHORTEST = 2;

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

  bool put(const Frame& f, int64_t delay) {
    // The changed rectangle; all of it when the colours changed (the
    // colour table of a frame colours only its own rectangle).
    int x0 = 0, y0 = 0, x1 = width - 1, y1 = height - 1;
    bool recolour = !have_written || !same_colours(f.dac, written.dac);
    if (!recolour) {
      x0 = width;
      y0 = height;
      x1 = -1;
      y1 = -1;
      for (int y = 0; y < height; ++y) {
        const uint8_t* a = &f.pixels[static_cast<size_t>(y) * width];
        const uint8_t* b = &written.pixels[static_cast<size_t>(y) * width];
        if (std::memcmp(a, b, static_cast<size_t>(width)) == 0) continue;
        y0 = std::min(y0, y);
        y1 = y;
        for (int x = 0; x < width; ++x)
          if (a[x] != b[x]) {
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
          }
      }
      // Nothing moved: one pixel carries the delay.
      if (x1 < 0) x0 = x1 = y0 = y1 = 0;
    }
    uint8_t control[GRAPHICS_CONTROL_BYTES] = {static_cast<uint8_t>(DISPOSE_KEEP << 2),
                                               static_cast<uint8_t>(delay & 0xFF),
                                               static_cast<uint8_t>((delay >> 8) & 0xFF), 0};
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, GRAPHICS_CONTROL_BYTES, control) != GIF_OK)
      return fail("frame delay");
    ColorMapObject* local = same_colours(f.dac, global) ? nullptr : colour_map(f.dac);
    int w = x1 - x0 + 1, h = y1 - y0 + 1;
    bool ok = EGifPutImageDesc(gif, x0, y0, w, h, false, local) == GIF_OK;
    for (int y = y0; ok && y <= y1; ++y) {
      auto* row = const_cast<GifPixelType*>(&f.pixels[static_cast<size_t>(y) * width + x0]);
      ok = EGifPutLine(gif, row, w) == GIF_OK;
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
