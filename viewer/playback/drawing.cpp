/*
 * Draws pictures, characters and rectangles on the 320 x 200 screen. draw_picture gets the pixels
 * from the loaded animation, moves the position by one step, lets a placement function correct it
 * and work out the visible part, then copies that part row by row. The corrected position stays in
 * the caller's PictureState, so the next picture carries on from there.
 */
#include "viewer/playback/drawing.h"

#include "platform/bios/video_bios.h"
#include "platform/machine/memory.h"
#include "viewer/anim/extended_memory.h"
#include "viewer/anim/loader.h"

namespace {
// The pixel at x, y is the byte 320 * y + x from here.
constexpr FarPtr FRAME_BUFFER{GRAPHICS_SEGMENT, 0};

// Keeps the low 16 bits, so 32768 becomes -32768.
int16_t wrap16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

int16_t step(int16_t v, Motion motion) {
  if (motion == MOTION_FORWARD) return wrap16(v + 1);
  if (motion == MOTION_BACK) return wrap16(v - 1);
  return v;
}

// Pixels of a picture as the store holds them, or null when the store has
// nothing sound for it (the placement arithmetic needs 1..320 x 1..200).
const uint8_t* picture_pixels(uint16_t p, int width, int height) {
  if (p >= MAX_PICTURES) return nullptr;
  if (width < 1 || width > SCREEN_WIDTH || height < 1 || height > SCREEN_HEIGHT) return nullptr;
  uint32_t size = static_cast<uint32_t>(width * height);
  const uint16_t handle = animation.pictures.xms_handle[p];
  if (animation.xms_present && handle != 0) {
    // The whole picture, even when only part of it shows; the driver moves
    // even counts only, and the buffer has room for the byte after.
    if (animation.transfer_buffer.is_null()) return nullptr;
    // The pixels land in the one shared transfer buffer, so the returned pointer holds only until
    // the next fetch.
    xms_fetch(size + size % 2, animation.transfer_buffer, handle);
    return mem_at(animation.transfer_buffer);
  }
  FarPtr block = animation.pictures.conventional[p];
  if (block.is_null()) return nullptr;
  // The copy reads through a plain pointer, so the whole picture must end inside the machine's
  // memory.
  if (linear_address(block) + size > MEMORY_SIZE) return nullptr;
  return mem_at(block);
}
}  // namespace

// Both modes keep x within -W..320, where either end is just out of sight. With W = 50, x = 321
// becomes -50 when wrapping but 320 when free.
VisiblePart place_clipped(bool wrap, int16_t& x, int16_t& y, uint16_t p) {
  const int W = animation.pictures.width[p];
  const int H = animation.pictures.height[p];
  if (wrap) {
    if (x > SCREEN_WIDTH) x = wrap16(-W);
    if (x < -W) x = SCREEN_WIDTH;
    if (y > SCREEN_HEIGHT) y = wrap16(-H);
    if (y < -H) y = SCREEN_HEIGHT;
  } else {
    if (x > SCREEN_WIDTH) x = SCREEN_WIDTH;
    if (x < -W) x = wrap16(-W);
    if (y > SCREEN_HEIGHT) y = SCREEN_HEIGHT;
    if (y < -H) y = wrap16(-H);
  }
  VisiblePart part;
  // With W = 100, x = 250 shows 70 columns from column 0, and x = -30 shows 70 columns from column
  // 30. At x = 320 or -100 the width is 0.
  if (x > SCREEN_WIDTH - W) {
    part.w = SCREEN_WIDTH - x;
  } else if (x >= 0) {
    part.w = W;
  } else {
    part.w = W + x;
    part.c0 = -x;
  }
  if (y > SCREEN_HEIGHT - H) {
    part.h = SCREEN_HEIGHT - y;
  } else if (y >= 0) {
    part.h = H;
  } else {
    part.h = H + y;
    part.r0 = -y;
  }
  return part;
}

// The picture is always shown whole, so c0 and r0 stay 0. With W = 100, centring gives x = 160 -
// 50 = 110, and keeping inside limits x to 0..220.
VisiblePart place_whole(bool centre, int16_t& x, int16_t& y, uint16_t p) {
  const int W = animation.pictures.width[p];
  const int H = animation.pictures.height[p];
  if (centre) {
    x = wrap16(SCREEN_WIDTH / 2 - W / 2);
    y = wrap16(SCREEN_HEIGHT / 2 - H / 2);
  } else {
    if (x > SCREEN_WIDTH - W) x = wrap16(SCREEN_WIDTH - W);
    if (x < 0) x = 0;
    if (y > SCREEN_HEIGHT - H) y = wrap16(SCREEN_HEIGHT - H);
    if (y < 0) y = 0;
  }
  VisiblePart part;
  part.w = W;
  part.h = H;
  return part;
}

void draw_picture(uint16_t p, PictureState& state) {
  if (p >= MAX_PICTURES) return;
  const int W = animation.pictures.width[p];
  const int H = animation.pictures.height[p];
  // Fetched before the step, so a picture that cannot be drawn leaves the position unmoved.
  const uint8_t* source = picture_pixels(p, W, H);
  if (source == nullptr) return;
  state.x = step(state.x, state.horizontal);
  state.y = step(state.y, state.vertical);
  VisiblePart part;
  switch (state.placement) {
    case PLACE_FREE:
      part = place_clipped(false, state.x, state.y, p);
      break;
    case PLACE_INSIDE:
      part = place_whole(false, state.x, state.y, p);
      break;
    case PLACE_WRAP:
      part = place_clipped(true, state.x, state.y, p);
      break;
    // PLACE_CENTRED and any unlisted value; the position is computed afresh, so the step above has
    // no effect.
    default:
      part = place_whole(true, state.x, state.y, p);
      break;
  }
  if (part.w > 0 && part.h > 0) {
    // For x = -30, y = 10 and c0 = 30 this is 320 * 10 - 30 + 30 = 3200, the left edge of row 10.
    int destination = SCREEN_WIDTH * (state.y + part.r0) + state.x + part.c0;
    for (int i = 0; i < part.h; ++i) {
      mem_copy_in(far_add(FRAME_BUFFER, static_cast<uint32_t>(destination + SCREEN_WIDTH * i)),
                  source + W * (part.r0 + i) + part.c0, static_cast<uint32_t>(part.w));
    }
  }
}

void draw_char(uint8_t character, uint8_t colour) { bios_write_char(character, colour, 1); }

void draw_text(int column, int row, const char* text, uint8_t colour) {
  for (const char* c = text; *c != '\0'; ++c, ++column) {
    // Set for each character from the 1-based column and row; the BIOS counts both from 0.
    bios_set_cursor_position(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
    draw_char(static_cast<uint8_t>(*c), colour);
  }
}

void fill_screen_rect(int x1, int y1, int x2, int y2, uint8_t colour) {
  // Refused whole rather than clipped, so that no row spills into the next or past the buffer.
  if (x1 < 0 || y1 < 0 || x2 >= SCREEN_WIDTH || y2 >= SCREEN_HEIGHT || x2 < x1 || y2 < y1) return;
  for (int row = y1; row <= y2; ++row) {
    mem_fill(far_add(FRAME_BUFFER, static_cast<uint32_t>(SCREEN_WIDTH * row + x1)), colour,
             static_cast<uint32_t>(x2 - x1 + 1));
  }
}
