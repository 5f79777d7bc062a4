#pragma once
// The viewer's own 8 x 14 character set: 256 glyphs of 14 rows, bit 7 leftmost.
#include <cstdint>

constexpr int SCREEN_FONT_HEIGHT = 14;
extern const uint8_t SCREEN_FONT[256][SCREEN_FONT_HEIGHT];
