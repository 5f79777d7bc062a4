#include "converters/frame_codes.h"

#include "converters/old_formats.h"

namespace {
constexpr int8_t DIGIT_BASE = 10;
constexpr int8_t TILES_PER_SCREEN = 4;
}  // namespace

uint8_t v1_screen_format(uint8_t first_frame_byte) {
  return static_cast<int8_t>(first_frame_byte) >= FIRST_TWO_DIGIT_CODE ? SCREEN_FORMAT_QUARTERS
                                                                       : SCREEN_FORMAT_FULL;
}

// 8-bit arithmetic that wraps, widened with its sign, as the old lists were made.
uint16_t convert_frame_code(uint8_t frame_byte, uint8_t screen_format) {
  const auto b = static_cast<int8_t>(frame_byte);
  int8_t entry = 0;
  if (screen_format == SCREEN_FORMAT_FULL) {
    entry = static_cast<int8_t>(b - 1);
  } else {
    const auto screen = static_cast<int8_t>(b / DIGIT_BASE);  // toward zero
    const auto tile = static_cast<int8_t>(b % DIGIT_BASE);    // sign of b
    entry = static_cast<int8_t>((screen - 1) * TILES_PER_SCREEN + tile - 1);
  }
  return static_cast<uint16_t>(static_cast<int16_t>(entry));
}
