#pragma once
#include "platform/host_only.h"
// Whether the screen has something new to show: video memory or the DAC
// changed since the picture a backend last took. The first look always has.
#include <cstdint>

class PictureWatch {
 public:
  // True once for each change, at the first look after it.
  bool take_new_picture();
  // Whether the next look would answer true, without taking the picture
  // (video memory written since the VGA last looked counts).
  bool has_new_picture() const;
  // The next look answers true (a backend lost what it showed).
  void forget() { taken_ = false; }

 private:
  bool taken_ = false;
  uint64_t generation_ = 0;
};
