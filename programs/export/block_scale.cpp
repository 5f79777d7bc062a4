/*
 * Enlarges a picture by repeating pixels in whole-number blocks, centred on a zero-filled target.
 * Both public overloads go through one template that follows block_layout. The 4:3 pixel shape
 * comes from the same layout, so it fits the drawn picture when both are given the same sizes.
 */
#include "programs/export/block_scale.h"

#include <algorithm>
#include <numeric>

#include "platform/host/picture_scaler.h"

namespace {

template <typename Pixel>
void scale(const Pixel* source, int sw, int sh, Pixel* target, int width, int height) {
  BlockLayout b = block_layout(sw, sh, width, height);
  std::fill(target, target + static_cast<size_t>(width) * height, Pixel{0});
  // Each source line is widened once here, then copied to its fy target lines.
  std::vector<Pixel> row(static_cast<size_t>(sw) * b.fx);
  for (int y = 0; y < sh; ++y) {
    const Pixel* in = source + static_cast<size_t>(y) * sw;
    for (int x = 0; x < sw; ++x) std::fill_n(row.begin() + x * b.fx, b.fx, in[x]);
    for (int k = 0; k < b.fy; ++k) {
      Pixel* out = target + static_cast<size_t>(b.top + y * b.fy + k) * width + b.left;
      std::copy(row.begin(), row.end(), out);
    }
  }
}

}  // namespace

BlockLayout block_layout(int source_width, int source_height, int width, int height) {
  BlockLayout b;
  // Division rounds down: 320 x 200 in 960 x 720 gives 3 x 3 blocks, left 0 and top (720 - 600) /
  // 2 = 60.
  b.fx = std::max(1, width / source_width);
  b.fy = std::max(1, height / source_height);
  b.left = (width - b.fx * source_width) / 2;
  b.top = (height - b.fy * source_height) / 2;
  return b;
}

void block_scale(const uint32_t* source, int sw, int sh, uint32_t* target, int width, int height) {
  scale(source, sw, sh, target, width, height);
}

void block_scale(const uint8_t* source, int sw, int sh, uint8_t* target, int width, int height) {
  scale(source, sw, sh, target, width, height);
}

PixelShape four_by_three_pixel(int source_width, int source_height, int width, int height) {
  // The picture covers (fx * sw) x (fy * sh) pixels; it shows at 4:3 when
  // a pixel is (4 * fy * sh) : (3 * fx * sw).
  BlockLayout b = block_layout(source_width, source_height, width, height);
  // For that same case 4 * 3 * 200 = 2400 and 3 * 3 * 320 = 2880; dividing by their gcd, 480,
  // leaves 5:6.
  int64_t num = int64_t{SHOWN_ASPECT_WIDTH} * b.fy * source_height;
  int64_t den = int64_t{SHOWN_ASPECT_HEIGHT} * b.fx * source_width;
  int64_t g = std::gcd(num, den);
  return PixelShape{static_cast<int>(num / g), static_cast<int>(den / g)};
}
