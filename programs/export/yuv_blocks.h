#pragma once
// A small RGB picture enlarged in blocks (as block_scale lays it out)
// straight into 4:2:0 YCbCr with the BT.601 limited-range coefficients: each
// source colour is converted once and the blocks are copied, so a frame of
// 1600 x 1200 costs little more than writing it.
#include <cstdint>
#include <vector>

struct YuvPlanes {
  uint8_t* y;
  int y_stride;
  uint8_t* u;
  int u_stride;
  uint8_t* v;
  int v_stride;
};

class YuvBlocks {
 public:
  // `width` and `height` even.
  YuvBlocks(int source_width, int source_height, int width, int height);
  // 0x00RRGGBB pixels of source_width x source_height.
  void convert(const uint32_t* source, const YuvPlanes& out);

 private:
  int sw_, sh_, w_, h_;
  std::vector<int> column_source_;  // per target column: source column, -1 for the border
  std::vector<int> row_source_;     // per target row: source row, -1 for the border
  std::vector<uint8_t> y_, u_, v_;  // per source pixel
  std::vector<uint8_t> row_;
};
