// Version 1 frame bytes to version 2 entries, every byte in both forms.
#include "converters/frame_codes.h"

#include <gtest/gtest.h>

#include "converters/old_formats.h"

namespace {

// Independent of the code under test: the old lists were made with signed
// bytes, so a byte b stands for b - 256 from 128 on.
int signed_value(int b) { return b < 128 ? b : b - 256; }
// The 8-bit value widened with its sign.
uint16_t widened(int value) {
  int wrapped = ((value % 256) + 256) % 256;
  return static_cast<uint16_t>(wrapped < 128 ? wrapped : wrapped - 256 + 65536);
}

TEST(FrameCodes, TheTableOfTheFormatHoldsForTheListedBytes) {
  struct Row {
    uint8_t byte;
    uint16_t plain, two_digit;
  } rows[] = {{0, 0xFFFF, 0xFFFB},   {1, 0x0000, 0xFFFC},  {10, 0x0009, 0xFFFF},
              {11, 0x000A, 0x0000},  {14, 0x000D, 0x0003}, {21, 0x0014, 0x0004},
              {34, 0x0021, 0x000B},  {94, 0x005D, 0x0023}, {128, 0x007F, 0xFFC3},
              {220, 0xFFDB, 0xFFE9}, {255, 0xFFFE, 0xFFFA}};
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.byte));
    EXPECT_EQ(convert_frame_code(r.byte, SCREEN_FORMAT_FULL), r.plain);
    EXPECT_EQ(convert_frame_code(r.byte, SCREEN_FORMAT_QUARTERS), r.two_digit);
  }
}

TEST(FrameCodes, EveryByteInBothForms) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const int s = signed_value(b);
    EXPECT_EQ(convert_frame_code(static_cast<uint8_t>(b), SCREEN_FORMAT_FULL), widened(s - 1));
    // C++ division truncates toward zero and the remainder keeps the sign.
    EXPECT_EQ(convert_frame_code(static_cast<uint8_t>(b), SCREEN_FORMAT_QUARTERS),
              widened((s / 10 - 1) * 4 + s % 10 - 1));
  }
}

TEST(FrameCodes, PictureNumbersAndTwoDigitCodesBecomeIndicesFromZero) {
  for (int n = 1; n <= 128; ++n)
    EXPECT_EQ(convert_frame_code(static_cast<uint8_t>(n), SCREEN_FORMAT_FULL), n - 1);
  for (int screen = 1; screen <= 12; ++screen)
    for (int tile = 1; tile <= 4; ++tile)
      EXPECT_EQ(
          convert_frame_code(static_cast<uint8_t>(10 * screen + tile), SCREEN_FORMAT_QUARTERS),
          (screen - 1) * 4 + tile - 1)
          << screen << " " << tile;
}

TEST(FrameCodes, OnlyTheFirstByteTellsTheForm) {
  struct Case {
    uint8_t first;
    uint8_t format;
  } cases[] = {{0, SCREEN_FORMAT_FULL},      {3, SCREEN_FORMAT_FULL},
               {9, SCREEN_FORMAT_FULL},      {10, SCREEN_FORMAT_QUARTERS},
               {11, SCREEN_FORMAT_QUARTERS}, {127, SCREEN_FORMAT_QUARTERS},
               {128, SCREEN_FORMAT_FULL},    {255, SCREEN_FORMAT_FULL}};
  for (const Case& c : cases) EXPECT_EQ(v1_screen_format(c.first), c.format) << int{c.first};
}

}  // namespace
