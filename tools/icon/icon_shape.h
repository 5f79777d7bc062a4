#pragma once
// The program's icon as a few flat shapes on a 256-unit canvas: a film frame
// with sprocket holes, a 4:3 screen in it and a play sign. The SVG and every
// PNG size are drawn from this one description.
#include <cstdint>
#include <vector>

constexpr double ICON_CANVAS = 256;

struct IconColour {
  uint8_t r, g, b;
};

struct IconRoundedRect {
  double x, y, width, height, radius;
  IconColour colour;
};

struct IconTriangle {
  double x[3], y[3];
  IconColour colour;
};

struct IconShape {
  std::vector<IconRoundedRect> rects;  // drawn in order, first at the bottom
  IconTriangle play;                   // drawn last
};

const IconShape& icon_shape();
