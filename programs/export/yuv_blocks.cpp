/*
 * Enlarges an RGB picture into three separate Y, U and V planes. The constructor works out once
 * which source column and row each target place shows, and sizes the buffers. After that, convert
 * can run for picture after picture, first turning the source pixels into Y, U and V and then
 * filling the planes through those two maps. The buffers are members rewritten by each call, so
 * one object must not convert on two threads at once.
 */
#include "programs/export/yuv_blocks.h"

#include <cstring>

#include "programs/export/block_scale.h"

namespace {
constexpr uint8_t BLACK_Y = 16, NEUTRAL_CHROMA = 128;

// The weights sum to 220, so white gives (56100 + 128) >> 8 = 219, plus 16 = 235, and black gives
// 16, the same as BLACK_Y.
uint8_t luma(int r, int g, int b) {
  return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
// The weights sum to zero, so any grey gives exactly 128. The sum can be negative and relies on an
// arithmetic shift: full yellow gives -28432 >> 8 = -112, hence 16.
uint8_t blue_difference(int r, int g, int b) {
  return static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
uint8_t red_difference(int r, int g, int b) {
  return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}
}  // namespace

YuvBlocks::YuvBlocks(int source_width, int source_height, int width, int height)
    : sw_(source_width), sh_(source_height), w_(width), h_(height) {
  BlockLayout b = block_layout(sw_, sh_, w_, h_);
  column_source_.assign(static_cast<size_t>(w_), -1);
  // With b.fx = 5, the target columns b.left to b.left + 4 all show source column 0. The enlarged
  // picture must fit the target, as the index is not checked.
  for (int x = 0; x < sw_ * b.fx; ++x) column_source_[static_cast<size_t>(b.left + x)] = x / b.fx;
  row_source_.assign(static_cast<size_t>(h_), -1);
  for (int y = 0; y < sh_ * b.fy; ++y) row_source_[static_cast<size_t>(b.top + y)] = y / b.fy;
  size_t pixels = static_cast<size_t>(sw_) * sh_;
  y_.resize(pixels);
  u_.resize(pixels);
  v_.resize(pixels);
  row_.resize(static_cast<size_t>(w_));
}

void YuvBlocks::convert(const uint32_t* source, const YuvPlanes& out) {
  for (size_t i = 0; i < y_.size(); ++i) {
    int r = static_cast<int>((source[i] >> 16) & 0xFF);
    int g = static_cast<int>((source[i] >> 8) & 0xFF);
    int b = static_cast<int>(source[i] & 0xFF);
    y_[i] = luma(r, g, b);
    u_[i] = blue_difference(r, g, b);
    v_[i] = red_difference(r, g, b);
  }
  // Luma: one row built per source row, copied for every row of its blocks.
  int built_for = -2;
  for (int ty = 0; ty < h_; ++ty) {
    int sy = row_source_[static_cast<size_t>(ty)];
    // Border rows are -1, so built_for starts at -2 to force the first build.
    if (sy != built_for) {
      for (int tx = 0; tx < w_; ++tx) {
        int sx = column_source_[static_cast<size_t>(tx)];
        row_[static_cast<size_t>(tx)] =
            sy < 0 || sx < 0 ? BLACK_Y : y_[static_cast<size_t>(sy) * sw_ + sx];
      }
      built_for = sy;
    }
    std::memcpy(out.y + static_cast<size_t>(ty) * out.y_stride, row_.data(), row_.size());
  }
  // Chroma: the mean of the four luma places each sample covers; rows
  // over the same pair of source rows are built once.
  int pair_a = -2, pair_b = -2;
  for (int cy = 0; cy < h_ / 2; ++cy) {
    int ra = row_source_[static_cast<size_t>(2 * cy)];
    int rb = row_source_[static_cast<size_t>(2 * cy + 1)];
    uint8_t* u_out = out.u + static_cast<size_t>(cy) * out.u_stride;
    uint8_t* v_out = out.v + static_cast<size_t>(cy) * out.v_stride;
    // Never true for the first row, since the pair starts at -2, so row cy - 1 exists. With blocks
    // 5 rows high from row 0, the pairs run (0,0), (0,0), (0,1), (1,1), (1,1): the mixed one is
    // built separately.
    if (ra == pair_a && rb == pair_b) {
      std::memcpy(u_out, out.u + static_cast<size_t>(cy - 1) * out.u_stride,
                  static_cast<size_t>(w_ / 2));
      std::memcpy(v_out, out.v + static_cast<size_t>(cy - 1) * out.v_stride,
                  static_cast<size_t>(w_ / 2));
      continue;
    }
    pair_a = ra;
    pair_b = rb;
    int rows[2] = {ra, rb};
    for (int cx = 0; cx < w_ / 2; ++cx) {
      int columns[2] = {column_source_[static_cast<size_t>(2 * cx)],
                        column_source_[static_cast<size_t>(2 * cx + 1)]};
      int su = 0, sv = 0;
      for (int sy : rows)
        for (int sx : columns) {
          if (sy < 0 || sx < 0) {
            su += NEUTRAL_CHROMA;
            sv += NEUTRAL_CHROMA;
          } else {
            size_t i = static_cast<size_t>(sy) * sw_ + sx;
            su += u_[i];
            sv += v_[i];
          }
        }
      // Adding 2 rounds to nearest: a sum of 402 gives 101, not 100.
      u_out[cx] = static_cast<uint8_t>((su + 2) / 4);
      v_out[cx] = static_cast<uint8_t>((sv + 2) / 4);
    }
  }
}
