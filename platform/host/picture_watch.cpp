/*
 * Compares the VGA's generation counter with the one last taken; asking has_new_picture leaves the
 * remembered value as it was.
 */
#include "platform/host/picture_watch.h"

#include "platform/devices/vga.h"

bool PictureWatch::take_new_picture() {
  uint64_t now = vga_state().generation;
  if (taken_ && now == generation_) return false;
  taken_ = true;
  generation_ = now;
  return true;
}

bool PictureWatch::has_new_picture() const {
  return !taken_ || vga_state().generation != generation_ || vga_memory_differs_from_shown();
}
