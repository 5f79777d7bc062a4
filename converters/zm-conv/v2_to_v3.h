#pragma once
// Version 2 to 3: each screen block cut into its pictures, one record a
// picture, the frame list copied; the source replaced only on success.
#include <cstdint>

#include "converters/conversion_result.h"
#include "converters/old_formats.h"
#include "platform/machine/far_ptr.h"

namespace zmconv {

constexpr int TILE_TABLE_SIZE = 20;

struct ZmConvState {
  FarPtr screen_buffer = NULL_FAR;
  FarPtr tiles[TILE_TABLE_SIZE] = {};
  uint16_t tiles_used = 0;  // of the last file, for release_buffers
  FarPtr frame_list = NULL_FAR;
};
extern ZmConvState state;
void reset_state();

bool obtain_screen_buffer();
void release_screen_buffer();
// Frees the last file's picture buffers and frame list.
void release_buffers();

ConversionResult convert_v2_file(const char* path);
// `source` stands behind its version byte.
ConversionResult write_v3_from_v2(uint16_t source, uint16_t target);

}  // namespace zmconv
