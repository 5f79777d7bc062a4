#pragma once
#include "platform/host_only.h"
// The display picture scaled into a window rectangle. Sharp: each pixel
// enlarged by the smallest whole number that reaches the rectangle, then
// reduced smoothly to its exact size, so every row and column of the
// picture keeps at least one pixel mostly its own and edges stay crisp.
// Nearest: one source pixel each. Smooth: plain bilinear.
#include <cstdint>
#include <vector>

enum class ScaleMethod { SHARP, NEAREST, SMOOTH };

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The largest 4:3 rectangle centred in a width x height area.
PixelRect four_by_three_in(int width, int height);

// One output pixel along an axis: source[first] blended with source[first
// + 1] by weight / SCALE_WEIGHT_ONE.
constexpr uint32_t SCALE_WEIGHT_ONE = 256;
struct ScaleTap {
  int first = 0;
  uint32_t weight = 0;
};
std::vector<ScaleTap> scale_taps(int source_size, int target_size, ScaleMethod method);

// Pixels are 0xRRGGBB (the top byte is ignored and comes out 0).
class PictureScaler {
 public:
  // Scales a source_width x source_height picture into a target of
  // target_width x target_height, `pitch` pixels a row.
  void scale(const uint32_t* source, int source_width, int source_height, uint32_t* target,
             int target_width, int target_height, int pitch, ScaleMethod method);

 private:
  void prepare(int source_width, int source_height, int target_width, int target_height,
               ScaleMethod method);

  int source_width_ = 0, source_height_ = 0, target_width_ = 0, target_height_ = 0;
  ScaleMethod method_ = ScaleMethod::SHARP;
  std::vector<ScaleTap> columns_, rows_;
  std::vector<uint32_t> blended_columns_;
  // Each source row scaled across, once a picture.
  std::vector<uint32_t> wide_rows_;
};
