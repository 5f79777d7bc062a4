/*
 * Checks where pictures, filled rectangles and text land in the mode 13h frame buffer. The
 * placement functions are tried alone first, then draw_picture is called with a PictureState whose
 * position it moves and corrects in place, so repeated calls on one state show the motion.
 * Expected pixels come from the stored picture or the screen font, and the surroundings are
 * checked for stray writes. Many tests set sizes directly in the shared animation store.
 */
#include "viewer/playback/drawing.h"

#include <gtest/gtest.h>

#include "common/textscreen/screen_font.h"
#include "platform/machine/memory.h"
#include "tests/playback/playback_fixture.h"
#include "viewer/anim/loader.h"

namespace {

class DrawingTest : public PlaybackTest {
 protected:
  // One pattern picture of the given size as picture 0.
  void one_picture(int16_t w, int16_t h) {
    zmw::AnimationV3 a;
    a.pictures.push_back(zmw::pattern_picture(w, h, 1));
    a.frames = {0};
    install(a);
  }
  // Pixels are stored row after row with no padding, so the offset is width * row + column.
  static uint8_t source_pixel(int column, int row) {
    int w = animation.pictures.width[0];
    return mem_read8(
        far_add(animation.pictures.conventional[0], static_cast<uint32_t>(w * row + column)));
  }
};

// The position goes in as x, y and must come out as x_after, y_after. The part is the first
// visible column and row of the picture, then the visible width and height.
struct PlaceCase {
  const char* name;
  int16_t w, h;
  PlacementMode mode;
  int16_t x, y;
  int16_t x_after, y_after;
  VisiblePart part;
};

TEST_F(DrawingTest, PlacementCorrectsThePositionAndFindsTheVisiblePart) {
  // Free placement stops just off the screen: x 500 becomes 320 and -500 becomes -50 for a width
  // of 50. Wrap lets x reach 320 or -50, and one step further moves it to the other side. Centring
  // 81 x 51 gives 120, 75, which is 160 - 81 / 2 and 100 - 51 / 2 in whole numbers.
  const PlaceCase cases[] = {
      {"centred full screen", 320, 200, PLACE_CENTRED, 7, 9, 0, 0, {0, 0, 320, 200}},
      {"centred 80x50", 80, 50, PLACE_CENTRED, 0, 0, 120, 75, {0, 0, 80, 50}},
      {"centred 81x51", 81, 51, PLACE_CENTRED, 0, 0, 120, 75, {0, 0, 81, 51}},
      {"free left edge", 100, 20, PLACE_FREE, -30, 5, -30, 5, {30, 0, 70, 20}},
      {"free right edge", 50, 20, PLACE_FREE, 300, 5, 300, 5, {0, 0, 20, 20}},
      {"free top and bottom", 10, 40, PLACE_FREE, 0, -15, 0, -15, {0, 15, 10, 25}},
      {"free bottom edge", 10, 40, PLACE_FREE, 0, 190, 0, 190, {0, 0, 10, 10}},
      {"free parked right", 50, 20, PLACE_FREE, 500, 0, 320, 0, {0, 0, 0, 20}},
      {"free parked left", 50, 20, PLACE_FREE, -500, -900, -50, -20, {50, 20, 0, 0}},
      {"wrap past right", 50, 20, PLACE_WRAP, 321, 0, -50, 0, {50, 0, 0, 20}},
      {"wrap past left", 50, 20, PLACE_WRAP, -51, 0, 320, 0, {0, 0, 0, 20}},
      {"wrap past bottom", 50, 20, PLACE_WRAP, 0, 201, 0, -20, {0, 20, 50, 0}},
      {"inside right", 50, 20, PLACE_INSIDE, 300, 190, 270, 180, {0, 0, 50, 20}},
      {"inside left", 50, 20, PLACE_INSIDE, -5, -5, 0, 0, {0, 0, 50, 20}},
  };
  for (const auto& c : cases) {
    // Placement is worked out from the size alone, so no pixels are installed here.
    animation.pictures.width[0] = c.w;
    animation.pictures.height[0] = c.h;
    int16_t x = c.x, y = c.y;
    // Two functions share the four modes: one cuts the picture at the screen edges, the other
    // keeps it whole. The flag picks wrap over free, or centred over inside. Both change x and y.
    VisiblePart part = c.mode == PLACE_FREE || c.mode == PLACE_WRAP
                           ? place_clipped(c.mode == PLACE_WRAP, x, y, 0)
                           : place_whole(c.mode == PLACE_CENTRED, x, y, 0);
    EXPECT_EQ(x, c.x_after) << c.name;
    EXPECT_EQ(y, c.y_after) << c.name;
    EXPECT_EQ(part.c0, c.part.c0) << c.name;
    EXPECT_EQ(part.r0, c.part.r0) << c.name;
    EXPECT_EQ(part.w, c.part.w) << c.name;
    EXPECT_EQ(part.h, c.part.h) << c.name;
  }
}

// x before each draw under rightward motion (one pixel per picture).
struct MotionCase {
  const char* name;
  PlacementMode mode;
  Motion motion;
  int16_t start_x;
  // The values of s.x read back after each call to draw_picture.
  std::vector<int16_t> xs;
};

TEST_F(DrawingTest, MotionGoesOnFromTheCorrectedPosition) {
  one_picture(50, 10);
  // The step is added before the correction. Wrap from 319 gives 320, then 321 turns into -50,
  // then -49. Inside starts at 301, is pulled back to 270, and from then on each 271 is pulled
  // back again.
  const MotionCase cases[] = {
      {"free parks at the edge", PLACE_FREE, MOTION_FORWARD, 317, {318, 319, 320, 320, 320}},
      {"wrap re-enters at the left", PLACE_WRAP, MOTION_FORWARD, 319, {320, -50, -49, -48}},
      {"wrap leaving left", PLACE_WRAP, MOTION_BACK, -49, {-50, 320, 319}},
      {"inside stops", PLACE_INSIDE, MOTION_FORWARD, 300, {270, 270, 270}},
      {"centred ignores motion", PLACE_CENTRED, MOTION_FORWARD, 0, {135, 135}},
  };
  for (const auto& c : cases) {
    // A new state for each case, but one state for all draws within it, so each correction is the
    // start of the next step.
    PictureState s;
    s.placement = c.mode;
    s.horizontal = c.motion;
    s.x = c.start_x;
    std::vector<int16_t> seen;
    for (size_t i = 0; i < c.xs.size(); ++i) {
      draw_picture(0, s);
      seen.push_back(s.x);
    }
    EXPECT_EQ(seen, c.xs) << c.name;
  }
}

TEST_F(DrawingTest, WrapReentryShowsOneColumnAtTheLeftEdge) {
  one_picture(50, 10);
  PictureState s;
  s.placement = PLACE_WRAP;
  s.horizontal = MOTION_FORWARD;
  s.x = 320;
  s.y = 0;
  draw_picture(0, s);  // 321 -> -50, nothing visible
  EXPECT_EQ(pixel(0, 0), 0);
  draw_picture(0, s);  // -49: column 49 at the left edge
  // At x = -49 the picture's column 49, its last, falls on screen column 0, and column 1 stays
  // blank.
  for (int row = 0; row < 10; ++row) EXPECT_EQ(pixel(0, row), source_pixel(49, row)) << row;
  EXPECT_EQ(pixel(1, 0), 0);
}

TEST_F(DrawingTest, ClippedPictureCopiesOnlyItsVisibleColumns) {
  one_picture(100, 20);
  PictureState s;
  s.placement = PLACE_FREE;
  s.x = -30;
  s.y = 5;
  draw_picture(0, s);
  for (int row = 0; row < 20; ++row) {
    // With x at -30, picture columns 30 to 99 land on screen columns 0 to 69, so column 70 must
    // stay blank.
    for (int col = 0; col < 70; ++col) {
      ASSERT_EQ(pixel(col, 5 + row), source_pixel(col + 30, row)) << col << "," << row;
    }
    EXPECT_EQ(pixel(70, 5 + row), 0) << row;
  }
  EXPECT_EQ(pixel(0, 4), 0);
  EXPECT_EQ(pixel(0, 25), 0);
}

TEST_F(DrawingTest, CornerPictureNeverWritesPastTheFrameBuffer) {
  one_picture(50, 50);
  // The bytes behind the 64000-byte frame buffer must survive.
  const FarPtr behind{GRAPHICS_SEGMENT, 64000};
  // 64000 + 1536 is 65536, so the pattern fills the segment exactly to its end.
  mem_fill(behind, 0xAA, 1536);
  PictureState s;
  s.placement = PLACE_FREE;
  s.x = 300;
  s.y = 180;
  draw_picture(0, s);
  EXPECT_EQ(pixel(300, 180), source_pixel(0, 0));
  // Only 20 x 20 of the 50 x 50 pixels fit, so source pixel 19, 19 falls on the last pixel of the
  // screen.
  EXPECT_EQ(pixel(319, 199), source_pixel(19, 19));
  EXPECT_EQ(pixel(0, 181), 0) << "no spill into the next row";
  for (uint16_t i = 0; i < 1536; ++i)
    ASSERT_EQ(mem_read8(FarPtr{GRAPHICS_SEGMENT, static_cast<uint16_t>(64000 + i)}), 0xAA) << i;
}

TEST_F(DrawingTest, PicturesTheStoreCannotHoldDrawNothing) {
  one_picture(10, 10);
  // Zero and negative sizes, then a width and a height one larger than the screen.
  const int16_t sizes[][2] = {{0, 10}, {10, 0}, {-4, 10}, {321, 1}, {1, 201}};
  for (const auto& wh : sizes) {
    animation.pictures.width[0] = wh[0];
    animation.pictures.height[0] = wh[1];
    PictureState s;
    draw_picture(0, s);
  }
  animation.pictures.width[0] = 10;
  animation.pictures.height[0] = 10;
  // A valid size with no pixels behind it must draw nothing either.
  animation.pictures.conventional[0] = NULL_FAR;
  PictureState s;
  draw_picture(0, s);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y), 0) << x << "," << y;
  }
}

TEST_F(DrawingTest, FillCoversInclusiveCornersOnly) {
  fill_screen_rect(10, 20, 12, 21, 9);
  // Looks one pixel beyond the 3 x 2 rectangle on every side, which would show a corner taken one
  // too far.
  for (int y = 19; y <= 22; ++y) {
    for (int x = 9; x <= 13; ++x) {
      bool inside = x >= 10 && x <= 12 && y >= 20 && y <= 21;
      EXPECT_EQ(pixel(x, y), inside ? 9 : 0) << x << "," << y;
    }
  }
  fill_screen_rect(0, 0, 319, 199, 4);
  EXPECT_EQ(pixel(0, 0), 4);
  EXPECT_EQ(pixel(319, 199), 4);
}

TEST_F(DrawingTest, FillOffTheScreenOrReversedDrawsNothing) {
  const FarPtr behind{GRAPHICS_SEGMENT, 64000};
  mem_fill(behind, 0xAA, 1536);
  // Each row is left, top, right, bottom. The first two are reversed, the others have a corner off
  // the screen. A rectangle that is only partly outside, such as 0, 0, 320, 10, is dropped whole
  // and not clipped.
  const int rects[][4] = {{12, 20, 10, 21},     {10, 21, 12, 20},    {0, 0, 320, 10},
                          {0, 0, 10, 200},      {-1, 0, 10, 10},     {0, -1, 10, 10},
                          {0, 199, 319, 65535}, {65535, 0, 65535, 5}};
  for (const auto& r : rects) fill_screen_rect(r[0], r[1], r[2], r[3], 7);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y), 0) << x << "," << y;
  }
  for (uint16_t i = 0; i < 1536; ++i)
    ASSERT_EQ(mem_read8(FarPtr{GRAPHICS_SEGMENT, static_cast<uint16_t>(64000 + i)}), 0xAA);
}

TEST_F(DrawingTest, TextDrawsGlyphsCellByCellInItsColour) {
  // Cells are 8 x 14 pixels and counted from 1, so column 3, row 2 starts at pixel 16, 14.
  draw_text(3, 2, "Az", 12);
  const char text[] = "Az";
  for (int k = 0; k < 2; ++k) {
    const uint8_t* glyph = SCREEN_FONT[static_cast<uint8_t>(text[k])];
    for (int row = 0; row < 14; ++row) {
      for (int bit = 0; bit < 8; ++bit) {
        // The top bit of a glyph byte is its leftmost pixel.
        bool on = (glyph[row] >> (7 - bit)) & 1;
        ASSERT_EQ(pixel(8 * (2 + k) + bit, 14 + row), on ? 12 : 0) << k << " " << row << " " << bit;
      }
    }
  }
}

}  // namespace
