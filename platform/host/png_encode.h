#pragma once
#include "platform/host_only.h"
// A picture as the bytes of a PNG file (8-bit RGB), for writers that put
// them on disk their own careful way.
#include <cstdint>
#include <vector>

// `pixels` are 0xRRGGBB, `pitch` of them a row. A pixel's shape other than
// square (`pixel_width` : `pixel_height`) goes into the file's pHYs chunk,
// for viewers that honour it. False when encoding fails.
bool encode_png(const uint32_t* pixels, int width, int height, int pitch, std::vector<uint8_t>& out,
                int pixel_width = 1, int pixel_height = 1);
