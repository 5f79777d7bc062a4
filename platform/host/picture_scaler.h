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

// The shape the screen is shown at, whatever its mode and size.
constexpr int SHOWN_ASPECT_WIDTH = 4, SHOWN_ASPECT_HEIGHT = 3;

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
  // Columns [start, next run's start) begin with source column `source`.
  struct ColumnRun {
    int start = 0, source = 0;
  };

  // Scales a source_width x source_height picture into a target of
  // target_width x target_height, `pitch` pixels a row.
  void scale(const uint32_t* source, int source_width, int source_height, uint32_t* target,
             int target_width, int target_height, int pitch, ScaleMethod method);
  // The same, writing only the target pixels inside `area`: after a change
  // to part of the source, the part of the target that change reaches.
  void scale_area(const uint32_t* source, int source_width, int source_height, uint32_t* target,
                  int target_width, int target_height, int pitch, ScaleMethod method,
                  PixelRect area);
  // The target pixels that source pixels inside `changed` reach (empty
  // when nothing changed).
  PixelRect reached_by(PixelRect changed, int source_width, int source_height, int target_width,
                       int target_height, ScaleMethod method);

 private:
  void prepare(int source_width, int source_height, int target_width, int target_height,
               ScaleMethod method);
  // Source row y scaled across, columns [from, to) of it.
  const uint32_t* wide_row(const uint32_t* source, int y, int from, int to);

  int source_width_ = 0, source_height_ = 0, target_width_ = 0, target_height_ = 0;
  ScaleMethod method_ = ScaleMethod::SHARP;
  std::vector<ScaleTap> columns_, rows_;
  std::vector<ColumnRun> runs_;
  int run_vectors_ = 1;  // vectors of four pixels that cover the longest run
  // The columns that mix two source pixels, with their weights per byte
  // and room for the pixels they mix.
  std::vector<int> blended_columns_, blend_sources_;
  std::vector<uint16_t> blend_keeps_, blend_weights_;
  std::vector<uint32_t> blend_left_, blend_right_, blend_out_;
  // The two source rows a target row may blend, scaled across: row y in
  // slot y % 2, so a row and the next never share one.
  std::vector<uint32_t> wide_[2];
  int wide_source_row_[2] = {-1, -1};
};
