/*
 * Checks the two 14-row fonts as plain tables, without a machine. Line and block glyphs of
 * SCREEN_FONT are compared row by row with exact patterns, since they must join across cell
 * borders. Both fonts then go through one helper that looks for empty or repeated glyphs, and a
 * last test makes sure the fonts really differ, so tests that tell them apart mean something.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "common/textscreen/screen_font.h"
#include "platform/devices/default_font.h"

namespace {

struct GlyphCase {
  uint8_t code;
  uint8_t rows[14];
};

constexpr uint8_t V = 0x18;  // the vertical line's two middle columns

TEST(ScreenFont, LineAndBlockGlyphsFillTheCellToItsEdges) {
  // Horizontal strokes sit in row 7, and vertical ones use the middle columns. The corner rows
  // 0x1F and 0xF8 both include 0x18, so the strokes meet without a gap. The half blocks 0xDC and
  // 0xDF split the cell into seven rows each.
  const GlyphCase cases[] = {
      {0xB3, {V, V, V, V, V, V, V, V, V, V, V, V, V, V}},
      {0xC4, {0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0}},
      {0xDA, {0, 0, 0, 0, 0, 0, 0, 0x1F, V, V, V, V, V, V}},
      {0xBF, {0, 0, 0, 0, 0, 0, 0, 0xF8, V, V, V, V, V, V}},
      {0xC0, {V, V, V, V, V, V, V, 0x1F, 0, 0, 0, 0, 0, 0}},
      {0xD9, {V, V, V, V, V, V, V, 0xF8, 0, 0, 0, 0, 0, 0}},
      {0xC2, {0, 0, 0, 0, 0, 0, 0, 0xFF, V, V, V, V, V, V}},
      {0xC1, {V, V, V, V, V, V, V, 0xFF, 0, 0, 0, 0, 0, 0}},
      {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0xDC, {0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0}},
      {0x20, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const GlyphCase& c : cases) {
    for (int y = 0; y < 14; ++y) {
      EXPECT_EQ(SCREEN_FONT[c.code][y], c.rows[y])
          << std::hex << "glyph 0x" << int(c.code) << std::dec << " row " << y;
    }
  }
}

// Every character but the blanks has pixels, and no two characters look
// alike, so each one can be told from the others.
void expect_all_distinct(const uint8_t (*font)[14], const char* name) {
  std::set<std::vector<uint8_t>> seen;
  for (int code = 0; code < 256; ++code) {
    std::vector<uint8_t> glyph(font[code], font[code] + 14);
    // These three codes must be empty. They are left out of the set because they would count as
    // repeats of each other.
    bool blank = code == 0x00 || code == 0x20 || code == 0xFF;
    bool empty = std::all_of(glyph.begin(), glyph.end(), [](uint8_t r) { return r == 0; });
    EXPECT_EQ(empty, blank) << name << " glyph " << code;
    if (!blank) {
      // The insert reports false when the same 14 rows are already in the set, which means an
      // earlier code has the same glyph.
      EXPECT_TRUE(seen.insert(glyph).second) << name << " glyph " << code << " repeats";
    }
  }
}

TEST(ScreenFont, EveryCharacterHasItsOwnGlyph) { expect_all_distinct(SCREEN_FONT, "screen"); }
TEST(DefaultFont, EveryCharacterHasItsOwnGlyph) { expect_all_distinct(DEFAULT_FONT, "default"); }

TEST(DefaultFont, IsNotTheViewersSet) {
  int differing = 0;
  for (int code = 0; code < 256; ++code) {
    if (std::memcmp(SCREEN_FONT[code], DEFAULT_FONT[code], 14) != 0) ++differing;
  }
  EXPECT_GT(differing, 200);
  // The count above could pass with the same frame glyphs in both fonts, so these are compared one
  // by one.
  const uint8_t frame_glyphs[] = {0xB3, 0xC4, 0xDA, 0xBF, 0xC0, 0xD9};
  for (uint8_t code : frame_glyphs) {
    EXPECT_NE(std::memcmp(SCREEN_FONT[code], DEFAULT_FONT[code], 14), 0) << int(code);
  }
}

}  // namespace
