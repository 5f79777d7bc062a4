// Mode 13h sent as a picture: where it goes, and that what a terminal would
// decode is the screen through the DAC.
#include "platform/host/terminal_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/e2e/terminal_pictures.h"

namespace {

struct FitCase {
  int columns, rows, width_px, height_px;
  PictureFit fit;
};

TEST(TerminalPictures, FitKeepsFourToThreeAndCentres) {
  const FitCase cases[] = {
      // No pixel size: cells taken as 8 x 16.
      {100, 30, 0, 0, {10, 0, 80, 30, 320, 240}},
      {80, 25, 0, 0, {7, 0, 66, 25, 320, 240}},
      // 10 x 20 cells, 1000 x 600 pixels: two steps of 320 x 240 fit.
      {100, 30, 1000, 600, {18, 0, 64, 24, 640, 480}},
      // A small terminal still gets one step.
      {80, 25, 640, 250, {20, 0, 40, 24, 320, 240}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " " +
                 std::to_string(c.width_px) + "x" + std::to_string(c.height_px));
    PictureFit f = terminal_picture_fit(c.columns, c.rows, c.width_px, c.height_px);
    if (c.width_px == 0) {
      EXPECT_EQ(f.columns, c.fit.columns);
      EXPECT_EQ(f.rows, c.fit.rows);
    }
    EXPECT_EQ(f.column, (c.columns - f.columns) / 2);
    EXPECT_EQ(f.row, (c.rows - f.rows) / 2);
    EXPECT_EQ(f.pixel_width, c.fit.pixel_width);
    EXPECT_EQ(f.pixel_height, c.fit.pixel_height);
    EXPECT_LE(f.columns, c.columns);
    EXPECT_LE(f.rows, c.rows);
  }
}

class PictureEncoding : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < DAC_COLOURS; ++i) {
      dac[i] = DacColour{static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 7) % 64),
                         static_cast<uint8_t>(63 - i % 64)};
    }
    // Every colour in use, in runs of many lengths, and single pixels.
    for (int y = 0; y < GRAPHICS_HEIGHT; ++y) {
      for (int x = 0; x < GRAPHICS_WIDTH; ++x) {
        frame[y * GRAPHICS_WIDTH + x] =
            static_cast<uint8_t>((x / (1 + y % 9)) * 37 + y * 11 + (x == y ? 5 : 0));
      }
    }
  }
  uint32_t expected(int x, int y) const { return display_rgb(dac[frame[y * GRAPHICS_WIDTH + x]]); }

  DacColour dac[DAC_COLOURS];
  uint8_t frame[GRAPHICS_WIDTH * GRAPHICS_HEIGHT];
};

TEST_F(PictureEncoding, KittyCarriesEveryPixelExactly) {
  std::string out;
  PictureFit fit = terminal_picture_fit(100, 30, 0, 0);
  kitty_picture(frame, dac, fit, out);
  RgbImage image;
  KittyPlacement placement;
  ASSERT_TRUE(decode_last_kitty_image(out, image, &placement));
  ASSERT_EQ(image.width, GRAPHICS_WIDTH);
  ASSERT_EQ(image.height, GRAPHICS_HEIGHT);
  int differing = 0;
  for (int y = 0; y < GRAPHICS_HEIGHT; ++y)
    for (int x = 0; x < GRAPHICS_WIDTH; ++x) differing += image.at(x, y) != expected(x, y);
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(placement.columns, fit.columns);
  EXPECT_EQ(placement.rows, fit.rows);
  // Placed where the fit says, in chunks no longer than the protocol allows.
  EXPECT_EQ(out.rfind("\x1b[1;11H", 0), 0u);
  size_t at = 0;
  while ((at = out.find("\x1b_G", at)) != std::string::npos) {
    size_t end = out.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - out.find(';', at) - 1, 4096u);
    at = end;
  }
  // Nothing but the picture's own sequences: no raw control bytes.
  for (char c : out) EXPECT_TRUE(c == '\x1b' || static_cast<uint8_t>(c) >= 0x20) << int(c);
}

TEST_F(PictureEncoding, SixelCarriesEveryPixelAtEachStep) {
  for (PictureFit fit :
       {terminal_picture_fit(100, 30, 0, 0), terminal_picture_fit(100, 30, 1000, 600)}) {
    SCOPED_TRACE(fit.pixel_width);
    std::string out;
    sixel_picture(frame, dac, fit, out);
    RgbImage image;
    ASSERT_TRUE(decode_last_sixel_image(out, image));
    ASSERT_EQ(image.width, fit.pixel_width);
    ASSERT_EQ(image.height, fit.pixel_height);
    int differing = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        uint32_t want =
            expected(x * GRAPHICS_WIDTH / image.width, y * GRAPHICS_HEIGHT / image.height);
        uint32_t got = image.at(x, y);
        for (int shift : {0, 8, 16}) {
          int d =
              static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF);
          if (d > 2 || d < -2) {
            ++differing;
            break;
          }
        }
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
