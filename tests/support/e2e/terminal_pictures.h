#pragma once
// What a picture-taking terminal makes of the bytes a program sent: the last
// kitty graphics image transmitted (24-bit RGB only) or the last sixel
// image, decoded into pixels.
#include <string>

#include "tests/support/e2e/window_probe.h"

struct KittyPlacement {
  int columns = 0, rows = 0;  // the cells the terminal is asked to fill
};
// False when there is no complete image, or it is not what we can decode.
bool decode_last_kitty_image(const std::string& stream, RgbImage& image,
                             KittyPlacement* placement = nullptr);
// Colours from the percentages sixel carries, rounded to the nearest 8-bit
// value; false too when a pixel of the image is left undrawn.
bool decode_last_sixel_image(const std::string& stream, RgbImage& image);
