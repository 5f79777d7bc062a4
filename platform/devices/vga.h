#pragma once
#include "platform/host_only.h"
// VGA in modes 3 and 13h: text memory at B800:0000 (80 x 25 cells of 8 x 14
// pixels, 640 x 350), the frame buffer at A000:0000 (320 x 200), the DAC
// (ports 0x3C8/0x3C9, index auto-increment), input status 0x3DA (bit 3 in the
// vertical retrace, 70 frames a second in machine time), the font memory,
// the cursor and the overscan colour.
#include <cstdint>

#include "platform/machine/clock.h"
#include "platform/machine/far_ptr.h"
#include "platform/machine/port_numbers.h"

constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;
constexpr int TEXT_CELL_WIDTH = 8;
constexpr int TEXT_CELL_HEIGHT = 14;
constexpr int GRAPHICS_WIDTH = 320;
constexpr int GRAPHICS_HEIGHT = 200;
constexpr int FONT_GLYPHS = 256;

// Text memory the adapter decodes at B800 (eight pages of 4 KB).
constexpr uint32_t TEXT_MEMORY_BYTES = 0x8000;
constexpr uint32_t GRAPHICS_MEMORY_BYTES = 0x10000;
// The video ROM's copy of the default font, the graphics character table a
// mode set installs.
constexpr FarPtr VGA_ROM_FONT{0xC000, 0x0100};

// Frames start 1/70 s apart; the retrace (bit 3) is the first two scan
// lines' time of each frame.
constexpr Nanos VGA_RETRACE_NS = 63600;

constexpr int DAC_COLOURS = 256;
constexpr int DAC_COMPONENTS = 3;  // red, green, blue
constexpr uint8_t DAC_COMPONENT_MASK = 0x3F;
constexpr int TEXT_CELL_BYTES = 2;  // character, attribute
constexpr int TEXT_SCREEN_BYTES = TEXT_COLUMNS * TEXT_ROWS * TEXT_CELL_BYTES;

enum class VideoMode : uint8_t { TEXT_80X25 = 0x03, GRAPHICS_320X200 = 0x13 };

struct DacColour {
  uint8_t r, g, b;  // 6-bit values
};

// A character the video BIOS drew in mode 13h (a blank glyph as a space), so a backend that cannot
// show the pixels at full size can still show the text as text. Only what still stands on the
// screen counts (vga_graphics_text_shown).
constexpr int GRAPHICS_TEXT_COLUMNS = GRAPHICS_WIDTH / 8;
constexpr int GRAPHICS_TEXT_CELLS = GRAPHICS_TEXT_COLUMNS * 25;
constexpr int GRAPHICS_TEXT_MAX_HEIGHT = 16;
struct GraphicsTextCell {
  bool drawn = false;
  uint8_t character = 0, colour = 0, height = 0;
  uint8_t glyph[GRAPHICS_TEXT_MAX_HEIGHT]{};
};

struct VgaState {
  VideoMode mode = VideoMode::TEXT_80X25;
  DacColour dac[DAC_COLOURS]{};
  uint8_t text_font[FONT_GLYPHS][TEXT_CELL_HEIGHT]{};  // character block 0
  uint8_t cursor_row = 0, cursor_column = 0;
  uint8_t cursor_start = 6, cursor_end = 7;  // start bit 5 set = hidden
  uint8_t overscan = 0;
  // Graphics-mode character table (INT 10h 11h/21h): the BIOS keeps a pointer.
  FarPtr graphics_font = NULL_FAR;
  uint8_t graphics_font_height = 8;
  uint8_t graphics_rows = 25;
  GraphicsTextCell graphics_text[GRAPHICS_TEXT_CELLS]{};
  uint64_t generation = 0;  // bumps on every change a backend must show

  // DAC port state: a colour is stored once its third component arrives.
  uint8_t dac_write_index = 0, dac_write_component = 0;
  uint8_t dac_read_index = 0, dac_read_component = 0;
  uint8_t dac_latch[DAC_COMPONENTS]{};
  bool dac_reading = false;

  // A run of status reads that sees nothing change waits for the next edge.
  uint8_t status_last = 0;
  uint8_t status_repeats = 0;
  Nanos status_last_time = 0;

  // What the screen showed at the last check, to notice program writes.
  Nanos next_memory_check = 0;
  uint8_t shown_text[TEXT_SCREEN_BYTES]{};
  uint8_t shown_graphics[GRAPHICS_WIDTH * GRAPHICS_HEIGHT]{};
};

// Mode 3 as after power-on: cleared text memory, default font and DAC,
// ports claimed.
void vga_reset();
// The first call in each frame also looks for program writes to the visible
// video memory (vga_check_memory).
VgaState& vga_state();
// Video memory differs from what the last memory check took (a picture
// drawn since, not yet seen); it takes nothing itself.
bool vga_memory_differs_from_shown();
void vga_mark_changed();

// Sets the DAC as a BIOS mode set does (the standard 256-colour table).
void vga_load_default_dac();
// The 64 colours a text mode set loads into registers 0-63 (the 16 text
// colours sit at 0-5, 20, 7 and 56-63); registers 64-255 become black.
void vga_load_text_dac();
// Start of the next vertical retrace at or after `t`.
Nanos vga_next_retrace(Nanos t);
// Frame k starts at ceil(k / 70 s); the frame under way at `t`. Whoever
// acts once a frame uses these, so all agree on the nanosecond.
Nanos vga_frame_start(uint64_t k);
uint64_t vga_frame_index(Nanos t);
// The end of frame k's retrace, where its picture starts to be scanned
// out: what video memory holds then is what frame k shows.
constexpr Nanos vga_scan_out_start(Nanos frame_start) { return frame_start + VGA_RETRACE_NS; }
bool vga_in_retrace(Nanos t);
// DAC register that shows text colour 0-15 (the attribute controller's
// standard mapping).
uint8_t vga_text_colour_register(uint8_t colour);
// Notices writes into the visible video memory since the last call and bumps
// `generation` if there were any.
void vga_check_memory();

// True while the cell's glyph is on the screen as drawn (no picture over it).
bool vga_graphics_text_shown(const GraphicsTextCell& cell, int index, const uint8_t* frame_buffer);

// Display picture as the monitor shows it: text mode 640 x 350, mode 13h
// 320 x 200; pixels 0xRRGGBB through the DAC (6-bit v shown as v*4 + v/16).
struct VgaFrame {
  int width = 0, height = 0;
  uint32_t pixels[640 * 350]{};
};
void vga_render(VgaFrame& frame, bool show_cursor = true);
// 8-bit component shown for a 6-bit DAC value.
constexpr uint8_t dac_to_8bit(uint8_t v) { return static_cast<uint8_t>(v * 4 + v / 16); }
// A DAC colour as the display shows it, 0xRRGGBB.
constexpr uint32_t DISPLAY_RED_SHIFT = 16, DISPLAY_GREEN_SHIFT = 8;
constexpr uint32_t display_rgb(const DacColour& c) {
  return (static_cast<uint32_t>(dac_to_8bit(c.r)) << DISPLAY_RED_SHIFT) |
         (static_cast<uint32_t>(dac_to_8bit(c.g)) << DISPLAY_GREEN_SHIFT) | dac_to_8bit(c.b);
}

// A text cell is its character, then its attribute: foreground colour in the
// low nibble, background in the high one (bit 7 a bright background, as the
// display renders it).
constexpr int VGA_TEXT_COLOURS = 16;
constexpr int TEXT_ATTRIBUTE_OFFSET = 1;
constexpr uint8_t text_foreground(uint8_t attribute) { return attribute & 0x0F; }
constexpr uint8_t text_background(uint8_t attribute) { return attribute >> 4; }
