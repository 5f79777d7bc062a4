#pragma once
// Scaling by area: each target pixel is the average of the source it
// covers, each source pixel weighed by how much of it lies under the
// target pixel. Reductions keep every source pixel's share (no pixel is
// skipped, nothing shimmers), enlargements keep edges sharp but for one
// blended row or column where a source pixel boundary falls inside a
// target pixel.
#include <cstdint>
#include <vector>

// Pixels are 0xRRGGBB.
std::vector<uint32_t> area_scale(const std::vector<uint32_t>& source, int source_width,
                                 int source_height, int target_width, int target_height);

// The 4:3 shape of the display at `longest` pixels wide.
struct ThumbnailSize {
  int width = 0, height = 0;
};
ThumbnailSize four_by_three(int longest);
