#pragma once
// Pictures, texts and rectangles, straight into the mode 13h frame buffer.
#include <cstdint>

using PlacementMode = uint8_t;
constexpr PlacementMode PLACE_FREE = 0;
constexpr PlacementMode PLACE_CENTRED = 1;
constexpr PlacementMode PLACE_INSIDE = 2;
constexpr PlacementMode PLACE_WRAP = 3;

using Motion = uint8_t;
constexpr Motion MOTION_NONE = 0;
constexpr Motion MOTION_FORWARD = 1;
constexpr Motion MOTION_BACK = 2;

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr uint32_t FRAME_BUFFER_SIZE = 64000;

// The part of the player's state that drawing reads and corrects.
struct PictureState {
  int16_t x = 0;
  int16_t y = 0;
  PlacementMode placement = PLACE_CENTRED;
  Motion horizontal = MOTION_NONE;
  Motion vertical = MOTION_NONE;
};

// First visible column and row of a picture and the visible size.
struct VisiblePart {
  int c0 = 0;
  int r0 = 0;
  int w = 0;
  int h = 0;
};

// Moves, places and draws picture p (a number below picture_count).
void draw_picture(uint16_t p, PictureState& state);
// Free (wrap false) and wrap-round placement; x and y are corrected in place.
VisiblePart place_clipped(bool wrap, int16_t& x, int16_t& y, uint16_t p);
// Centred (centre true) and kept-inside placement.
VisiblePart place_whole(bool centre, int16_t& x, int16_t& y, uint16_t p);

// Column and row are 1-based cells of the 40 x 14 grid; no clipping here.
void draw_text(int column, int row, const char* text, uint8_t colour);
void draw_char(uint8_t character, uint8_t colour);
// Inclusive corners; a rectangle that is not wholly on the screen, or whose
// corners are the wrong way round, draws nothing.
void fill_screen_rect(int x1, int y1, int x2, int y2, uint8_t colour);
