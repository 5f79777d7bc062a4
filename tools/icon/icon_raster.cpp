/*
 * Draws the icon by supersampling. For each output pixel icon_rgba lays a grid of sample points
 * over the pixel, converts them to canvas units and asks colour_at which shape is on top there.
 * The colour is averaged over the points that hit a shape, and the share of points that hit
 * becomes the alpha. The shapes come from icon_shape, so a change of design needs no change here.
 */
#include "tools/icon/icon_raster.h"

#include <algorithm>
#include <cmath>

#include "tools/icon/icon_shape.h"

namespace {
// Samples per pixel along each axis: enough for smooth edges at 16 pixels.
constexpr int SAMPLES = 8;
constexpr int CHANNELS = 4;
constexpr double FULL = 255;

// The point is clamped to the rectangle shrunk by the radius, and its distance from the clamped
// point is tested. Along the straight sides that distance is within the radius anyway, so only the
// corners cut. For the frame (x 16, y 36, radius 26) the point (17, 37) clamps to (42, 62), and
// 625 + 625 is over 676: outside. The radius must not exceed half of either side, or std::clamp
// gets crossed bounds.
bool inside(const IconRoundedRect& r, double x, double y) {
  if (x < r.x || y < r.y || x >= r.x + r.width || y >= r.y + r.height) return false;
  // Distance into the rounded corner, if the point is in a corner square.
  double cx = std::clamp(x, r.x + r.radius, r.x + r.width - r.radius);
  double cy = std::clamp(y, r.y + r.radius, r.y + r.height - r.radius);
  double dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= r.radius * r.radius;
}

double edge(const IconTriangle& t, int a, int b, double x, double y) {
  return (t.x[b] - t.x[a]) * (y - t.y[a]) - (t.y[b] - t.y[a]) * (x - t.x[a]);
}

// All three edge values share a sign inside the triangle, whichever way its corners wind; a zero,
// on an edge, counts as inside.
bool inside(const IconTriangle& t, double x, double y) {
  double e0 = edge(t, 0, 1, x, y), e1 = edge(t, 1, 2, x, y), e2 = edge(t, 2, 0, x, y);
  return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

// The colour at a canvas point, or false where the canvas is clear.
bool colour_at(const IconShape& s, double x, double y, IconColour& out) {
  bool hit = false;
  // No early exit: a later rectangle must overwrite the colour of an earlier one.
  for (const IconRoundedRect& r : s.rects) {
    if (inside(r, x, y)) {
      out = r.colour;
      hit = true;
    }
  }
  if (inside(s.play, x, y)) {
    out = s.play.colour;
    hit = true;
  }
  return hit;
}
}  // namespace

std::vector<uint8_t> icon_rgba(int size) {
  const IconShape& shape = icon_shape();
  std::vector<uint8_t> out(static_cast<size_t>(size) * size * CHANNELS, 0);
  const double unit = ICON_CANVAS / size;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0;
      int covered = 0;
      for (int sy = 0; sy < SAMPLES; ++sy) {
        for (int sx = 0; sx < SAMPLES; ++sx) {
          // The half step puts samples at cell centres. At size 16 a pixel spans 16 units, so its
          // samples lie at 1, 3, 5 and so on to 15.
          double x = (px + (sx + 0.5) / SAMPLES) * unit;
          double y = (py + (sy + 0.5) / SAMPLES) * unit;
          IconColour c{};
          if (!colour_at(shape, x, y, c)) continue;
          r += c.r;
          g += c.g;
          b += c.b;
          ++covered;
        }
      }
      uint8_t* p = &out[(static_cast<size_t>(py) * size + px) * CHANNELS];
      // An uncovered pixel keeps its zero bytes, which also avoids dividing by zero below.
      if (covered == 0) continue;
      // Dividing by the covered count, not by all 64 samples, keeps edge pixels at full colour;
      // only the alpha carries the coverage.
      p[0] = static_cast<uint8_t>(std::lround(r / covered));
      p[1] = static_cast<uint8_t>(std::lround(g / covered));
      p[2] = static_cast<uint8_t>(std::lround(b / covered));
      // With 32 of 64 samples covered this is 127.5, rounded to 128.
      p[3] = static_cast<uint8_t>(std::lround(FULL * covered / (SAMPLES * SAMPLES)));
    }
  }
  return out;
}
