/*
 * Builds the icon's geometry once and hands out the same object from then on. make_shape adds the
 * rectangles from back to front, since a later one covers an earlier one: the frame, then the
 * holes in pairs, then the screen.
 */
#include "tools/icon/icon_shape.h"

namespace {
constexpr IconColour FRAME{0x20, 0x2a, 0x44};
constexpr IconColour HOLE{0xe8, 0xea, 0xf2};
constexpr IconColour SCREEN{0x3b, 0x7d, 0xd8};
constexpr IconColour PLAY{0xff, 0xd2, 0x3f};

constexpr int HOLES = 7;
constexpr double HOLE_PITCH = 30, HOLE_WIDTH = 16, HOLE_HEIGHT = 14, HOLE_RADIUS = 3;
constexpr double FRAME_TOP = 36, FRAME_BOTTOM = 220;

IconShape make_shape() {
  IconShape s;
  s.rects.push_back({16, FRAME_TOP, 224, FRAME_BOTTOM - FRAME_TOP, 26, FRAME});
  // Centres the row of holes: it is 6 * 30 + 16 = 196 wide, so it starts at 128 - 98 = 30 and ends
  // at 226, inside the frame's 16 to 240.
  double first = ICON_CANVAS / 2 - ((HOLES - 1) * HOLE_PITCH + HOLE_WIDTH) / 2;
  for (int i = 0; i < HOLES; ++i) {
    double x = first + i * HOLE_PITCH;
    s.rects.push_back({x, FRAME_TOP + 10, HOLE_WIDTH, HOLE_HEIGHT, HOLE_RADIUS, HOLE});
    // The bottom hole mirrors the top one, 10 units in from the frame's edge.
    s.rects.push_back(
        {x, FRAME_BOTTOM - 10 - HOLE_HEIGHT, HOLE_WIDTH, HOLE_HEIGHT, HOLE_RADIUS, HOLE});
  }
  // The screen is 4:3, as the films are shown.
  s.rects.push_back({50, 70, 156, 117, 8, SCREEN});
  s.play = {{108, 108, 158}, {100, 158, 129}, PLAY};
  return s;
}
}  // namespace

const IconShape& icon_shape() {
  // Built on the first call; the reference stays valid until the program ends.
  static const IconShape shape = make_shape();
  return shape;
}
