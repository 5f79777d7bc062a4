#pragma once
// Nearest-neighbour enlargement by whole numbers: each source pixel becomes a
// block of fx x fy, the largest that fits the target in each direction, the
// picture centred on black.
#include <cstdint>
#include <vector>

struct BlockLayout {
  int fx = 1, fy = 1;     // block size
  int left = 0, top = 0;  // where the picture starts in the target
};

BlockLayout block_layout(int source_width, int source_height, int width, int height);

// 32-bit pixels (0x00RRGGBB) into a width x height target.
void block_scale(const uint32_t* source, int source_width, int source_height, uint32_t* target,
                 int width, int height);
// 8-bit colour numbers; the border takes colour 0.
void block_scale(const uint8_t* source, int source_width, int source_height, uint8_t* target,
                 int width, int height);

// The shape one pixel of a width x height frame must have for the picture
// enlarged in it (as block_layout lays it out) to show at 4:3, as the
// smallest whole-number pair (horizontal, vertical). The blocks decide it,
// not the frame: 960 x 720 holds blocks of 3 x 3, whose pixels are 5:6.
struct PixelShape {
  int num = 1, den = 1;
  bool square() const { return num == den; }
};
PixelShape four_by_three_pixel(int source_width, int source_height, int width, int height);
