/*
 * Holds the tile geometry of the old screen blocks and moves version 1 and 2 headers between raw
 * bytes and structs field by field. Title and author bytes are copied as they are, so they stay
 * complemented on both sides.
 */
#include "converters/old_formats.h"

#include <cstring>

const ScreenFormat SCREEN_FORMATS[SCREEN_FORMAT_COUNT] = {
    {1, 64000, 320, 200},
    {4, 16000, 160, 100},
    {16, 4000, 80, 50},
};

namespace {
// Half a row is 160 bytes and half a block 100 rows of 320, so tile 3 starts at 32000 + 160 =
// 32160.
constexpr uint16_t TILE_OFFSETS_4[4] = {0, 160, 32000, 32160};
// Four tiles to a row: tile 6 is in row 1, column 2, at 50 * 320 + 2 * 80 = 16160.
constexpr uint16_t TILE_OFFSETS_16[16] = {0,     80,    160,   240,   16000, 16080, 16160, 16240,
                                          32000, 32080, 32160, 32240, 48000, 48080, 48160, 48240};
}  // namespace

// tile must be below the format's pictures_per_block, as it indexes the table directly.
uint16_t tile_offset(uint8_t format, int tile) {
  if (format == SCREEN_FORMAT_QUARTERS) return TILE_OFFSETS_4[tile];
  if (format == SCREEN_FORMAT_SIXTEENTHS) return TILE_OFFSETS_16[tile];
  return 0;
}

void decode_v1_header(const uint8_t* after_version, AnimationHeaderV1& header) {
  const uint8_t* h = after_version - HDR_V1_TITLE;  // offsets count from the version byte
  std::memcpy(header.title, h + HDR_V1_TITLE, ZM_OLD_TEXT_FIELD_SIZE);
  header.screen_count = h[HDR_V1_SCREEN_COUNT];
  header.frame_count = read_le16(h + HDR_V1_FRAME_COUNT);
  std::memcpy(header.palette, h + HDR_V1_PALETTE, ZM_PALETTE_SIZE);
}

void decode_v2_header(const uint8_t* after_version, AnimationHeaderV2& header) {
  // Version 2 has the screen format right behind the version byte, where version 1 has the title,
  // hence the different base.
  const uint8_t* h = after_version - HDR_V2_SCREEN_FORMAT;
  header.screen_format = h[HDR_V2_SCREEN_FORMAT];
  std::memcpy(header.title, h + HDR_V2_TITLE, ZM_OLD_TEXT_FIELD_SIZE);
  std::memcpy(header.author, h + HDR_V2_AUTHOR, ZM_OLD_TEXT_FIELD_SIZE);
  header.screen_count = h[HDR_V2_SCREEN_COUNT];
  header.frame_count = read_le16(h + HDR_V2_FRAME_COUNT);
  std::memcpy(header.palette, h + HDR_V2_PALETTE, ZM_PALETTE_SIZE);
}

void encode_v2_header(const AnimationHeaderV2& header, uint8_t* bytes) {
  // Bytes that no field below covers must go out as zero, so the clearing comes first.
  std::memset(bytes, 0, ANIMATION_HEADER_V2_SIZE);
  bytes[HDR_VERSION] = ZM_VERSION_2;
  bytes[HDR_V2_SCREEN_FORMAT] = header.screen_format;
  std::memcpy(bytes + HDR_V2_TITLE, header.title, ZM_OLD_TEXT_FIELD_SIZE);
  std::memcpy(bytes + HDR_V2_AUTHOR, header.author, ZM_OLD_TEXT_FIELD_SIZE);
  bytes[HDR_V2_SCREEN_COUNT] = header.screen_count;
  write_le16(bytes + HDR_V2_FRAME_COUNT, header.frame_count);
  std::memcpy(bytes + HDR_V2_PALETTE, header.palette, ZM_PALETTE_SIZE);
}
