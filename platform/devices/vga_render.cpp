// The picture the monitor shows, built from video memory, fonts and the DAC.
#include "platform/devices/vga.h"
#include "platform/machine/memory.h"

namespace {

// Turns live video memory into 0xRRGGBB pixels in a frame the caller owns. The mode picks the text
// or graphics path; each sets the frame's size, converts the DAC colours it needs into a table
// once, then looks up every pixel there. Fetching the state can itself run the once-a-frame memory
// check and so bump the generation.
constexpr uint8_t GLYPH_LEFT_PIXEL = 0x80;
// The cursor start register: bit 5 hides the cursor, bits 0-4 are rows.
constexpr uint8_t CURSOR_HIDDEN = 0x20;
constexpr uint8_t CURSOR_ROW_MASK = 0x1F;

void render_text(VgaFrame& frame, bool show_cursor) {
  const VgaState& s = vga_state();
  frame.width = TEXT_COLUMNS * TEXT_CELL_WIDTH;
  frame.height = TEXT_ROWS * TEXT_CELL_HEIGHT;
  uint32_t colours[VGA_TEXT_COLOURS];
  // Attributes hold colour numbers, not DAC registers: 0x1E takes its foreground 14 from register
  // 62 and its background 1 from register 1.
  for (uint8_t k = 0; k < VGA_TEXT_COLOURS; ++k)
    colours[k] = display_rgb(s.dac[vga_text_colour_register(k)]);
  const uint8_t* cells = mem_at(FarPtr{TEXT_SEGMENT, 0});
  for (int row = 0; row < TEXT_ROWS; ++row) {
    for (int column = 0; column < TEXT_COLUMNS; ++column) {
      const uint8_t* cell = cells + (row * TEXT_COLUMNS + column) * TEXT_CELL_BYTES;
      const uint8_t* glyph = s.text_font[cell[0]];
      uint8_t attribute = cell[TEXT_ATTRIBUTE_OFFSET];
      uint32_t fg = colours[text_foreground(attribute)];
      uint32_t bg = colours[text_background(attribute)];
      uint32_t* out =
          frame.pixels + row * TEXT_CELL_HEIGHT * frame.width + column * TEXT_CELL_WIDTH;
      for (int y = 0; y < TEXT_CELL_HEIGHT; ++y, out += frame.width) {
        for (int x = 0; x < TEXT_CELL_WIDTH; ++x)
          out[x] = (glyph[y] & (GLYPH_LEFT_PIXEL >> x)) ? fg : bg;
      }
    }
  }
  bool hidden = (s.cursor_start & CURSOR_HIDDEN) != 0;
  int first = s.cursor_start & CURSOR_ROW_MASK, last = s.cursor_end & CURSOR_ROW_MASK;
  // A start row past the end row draws no cursor, and a position off the screen must stop here,
  // before it indexes cells or pixels.
  if (!show_cursor || hidden || first > last || first >= TEXT_CELL_HEIGHT ||
      s.cursor_row >= TEXT_ROWS || s.cursor_column >= TEXT_COLUMNS) {
    return;
  }
  // Only the end row is clamped: start 12 with end 31 fills rows 12 and 13.
  if (last >= TEXT_CELL_HEIGHT) last = TEXT_CELL_HEIGHT - 1;
  uint8_t attribute = cells[(s.cursor_row * TEXT_COLUMNS + s.cursor_column) * TEXT_CELL_BYTES +
                            TEXT_ATTRIBUTE_OFFSET];
  uint32_t fg = colours[text_foreground(attribute)];
  for (int y = first; y <= last; ++y) {
    uint32_t* out = frame.pixels + (s.cursor_row * TEXT_CELL_HEIGHT + y) * frame.width +
                    s.cursor_column * TEXT_CELL_WIDTH;
    for (int x = 0; x < TEXT_CELL_WIDTH; ++x) out[x] = fg;
  }
}

void render_graphics(VgaFrame& frame) {
  const VgaState& s = vga_state();
  frame.width = GRAPHICS_WIDTH;
  frame.height = GRAPHICS_HEIGHT;
  uint32_t colours[DAC_COLOURS];
  for (int i = 0; i < DAC_COLOURS; ++i) colours[i] = display_rgb(s.dac[i]);
  const uint8_t* pixels = mem_at(FarPtr{GRAPHICS_SEGMENT, 0});
  // Rows are packed 320 pixels apart, so this fills the first 64000 entries and leaves the rest of
  // the buffer as it was.
  for (int i = 0; i < GRAPHICS_WIDTH * GRAPHICS_HEIGHT; ++i) frame.pixels[i] = colours[pixels[i]];
}

}  // namespace

void vga_render(VgaFrame& frame, bool show_cursor) {
  if (vga_state().mode == VideoMode::GRAPHICS_320X200) {
    render_graphics(frame);
  } else {
    render_text(frame, show_cursor);
  }
}
