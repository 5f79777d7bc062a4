#pragma once
#include "platform/host_only.h"
// Mode 13h at full detail for terminals that take pictures: the kitty
// graphics protocol (the terminal scales the picture into the cells it is
// given) or sixel (we scale it, by whole steps, to 4:3).
#include <cstdint>
#include <string>

#include "platform/devices/vga.h"

// Where the 4:3 picture goes on a terminal of `columns` x `rows` cells that
// is `width_px` x `height_px` pixels (0 when the terminal does not say).
struct PictureFit {
  int column = 0, row = 0;           // top left cell, from 0
  int columns = 0, rows = 0;         // cells covered
  int pixel_width = GRAPHICS_WIDTH;  // sixel's picture size
  int pixel_height = GRAPHICS_HEIGHT;
};
PictureFit terminal_picture_fit(int columns, int rows, int width_px, int height_px);

// One picture, replacing the last one (image and placement 1), with the
// cursor left where it was. The pixels go as 24-bit RGB, 320 x 200.
void kitty_picture(const uint8_t* frame_buffer, const DacColour* dac, const PictureFit& fit,
                   std::string& out);
// Takes every picture of ours off the screen.
inline constexpr char KITTY_DELETE_ALL[] = "\x1b_Ga=d,d=A,q=2\x1b\\";

// One picture at fit.pixel_width x fit.pixel_height, each output pixel the
// nearest source pixel, in the DAC's colours (registers = DAC indices).
void sixel_picture(const uint8_t* frame_buffer, const DacColour* dac, const PictureFit& fit,
                   std::string& out);
