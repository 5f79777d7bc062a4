#pragma once
// The version 1 and 2 layouts: headers, screen formats and how a screen
// block is cut into pictures. The byte offsets are common/format's, which
// the viewer's header probe reads too.
#include <cstdint>

#include "common/format/animation_format.h"

// Pictures a screen block holds, by screen format.
constexpr uint8_t SCREEN_FORMAT_FULL = 0;        // one 320x200 picture
constexpr uint8_t SCREEN_FORMAT_QUARTERS = 1;    // four 160x100 tiles
constexpr uint8_t SCREEN_FORMAT_SIXTEENTHS = 2;  // sixteen 80x50 tiles
constexpr uint8_t SCREEN_FORMAT_COUNT = 3;

constexpr uint16_t SCREEN_ROW_BYTES = 320;
constexpr uint16_t SCREEN_BLOCK_ROWS = 200;
static_assert(SCREEN_ROW_BYTES * SCREEN_BLOCK_ROWS == SCREEN_BLOCK_SIZE);
constexpr int MAX_TILES_PER_BLOCK = 16;

struct ScreenFormat {
  uint16_t pictures_per_block;
  uint16_t picture_bytes;
  int16_t width;  // also the bytes of one tile row
  int16_t height;
};
extern const ScreenFormat SCREEN_FORMATS[SCREEN_FORMAT_COUNT];

// Start of tile `tile` inside a screen block (tiles numbered row by row).
uint16_t tile_offset(uint8_t format, int tile);

struct AnimationHeaderV1 {
  uint8_t title[ZM_OLD_TEXT_FIELD_SIZE] = {};  // complemented
  uint8_t screen_count = 0;
  uint16_t frame_count = 0;  // bytes of the frame list
  uint8_t palette[ZM_PALETTE_SIZE] = {};
};

struct AnimationHeaderV2 {
  uint8_t screen_format = 0;
  uint8_t title[ZM_OLD_TEXT_FIELD_SIZE] = {};   // complemented
  uint8_t author[ZM_OLD_TEXT_FIELD_SIZE] = {};  // complemented
  uint8_t screen_count = 0;
  uint16_t frame_count = 0;  // 16-bit entries of the frame list
  uint8_t palette[ZM_PALETTE_SIZE] = {};
};

// From the header bytes behind the version byte (ANIMATION_HEADER_V1_SIZE - 1
// and ANIMATION_HEADER_V2_SIZE - 1 of them).
void decode_v1_header(const uint8_t* after_version, AnimationHeaderV1& header);
void decode_v2_header(const uint8_t* after_version, AnimationHeaderV2& header);
// All ANIMATION_HEADER_V2_SIZE bytes, version byte and zero reserved field included.
void encode_v2_header(const AnimationHeaderV2& header, uint8_t* bytes);
