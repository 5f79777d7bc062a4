/*
 * Compares the new picture with the copy kept from the last call, row by row, and widens a
 * rectangle around what differs. The copy is then brought up to date for the next call.
 */
#include "platform/host/picture_changes.h"

#include <algorithm>
#include <cstring>

PixelRect PictureChanges::take(const uint32_t* pixels, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const auto w = static_cast<size_t>(width);
  const size_t count = w * static_cast<size_t>(height);
  // Also true on the first call and after forget(), since a stored size of 0 never equals a
  // positive one.
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    last_.assign(pixels, pixels + count);
    return {0, 0, width, height};
  }
  int top = height, bottom = 0, left = width, right = 0;
  for (int y = 0; y < height; ++y) {
    const uint32_t* now = pixels + static_cast<size_t>(y) * w;
    const uint32_t* before = &last_[static_cast<size_t>(y) * w];
    if (std::memcmp(now, before, w * sizeof *now) == 0) continue;
    top = std::min(top, y);
    bottom = y + 1;
    // The row is known to differ, so both scans stop inside it.
    int first = 0, last = width - 1;
    while (now[first] == before[first]) ++first;
    while (now[last] == before[last]) --last;
    left = std::min(left, first);
    right = std::max(right, last + 1);
  }
  if (top >= bottom) return {};
  // Outside the rectangle the two pictures already agree.
  for (int y = top; y < bottom; ++y) {
    size_t at = static_cast<size_t>(y) * w + static_cast<size_t>(left);
    std::memcpy(&last_[at], pixels + at, static_cast<size_t>(right - left) * sizeof *pixels);
  }
  return {left, top, right - left, bottom - top};
}
