#pragma once
#include "platform/host_only.h"
// What changed between the display picture a window last drew and the one
// it draws now, as the smallest rectangle holding every changed pixel, so
// only that part is scaled and sent to the display.
#include <cstdint>
#include <vector>

#include "platform/host/picture_scaler.h"

class PictureChanges {
 public:
  // The changed part of `pixels` (width x height) since the last call, the
  // whole picture when its size changed or after forget(); empty when
  // nothing did. Keeps a copy of it for the next call.
  PixelRect take(const uint32_t* pixels, int width, int height);
  // The next take() answers the whole picture (what was drawn is lost).
  void forget() { width_ = height_ = 0; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> last_;
};
