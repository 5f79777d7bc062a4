#pragma once
// One picture as an 8-bit RGB PNG into an open descriptor.
#include <cstdint>

#include "programs/export/block_scale.h"

// 0x00RRGGBB pixels, each of `shape`; false when the file could not be
// written.
bool write_png_to(int fd, const uint32_t* pixels, int width, int height, PixelShape shape);
