#pragma once
// Version 1 frame bytes as version 2 frame-list entries.
#include <cstdint>

// The plain form (picture numbers from 1) starts with a byte of 9 or less,
// taken as signed; else every byte is 10 x screen + tile.
constexpr int8_t FIRST_TWO_DIGIT_CODE = 10;
uint8_t v1_screen_format(uint8_t first_frame_byte);
uint16_t convert_frame_code(uint8_t frame_byte, uint8_t screen_format);
