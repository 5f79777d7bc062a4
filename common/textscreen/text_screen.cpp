/*
 * Draws the 80 x 25 text screen by writing characters and attributes straight into text memory,
 * and asks the BIOS for modes, fonts, the cursor and the border. Cells are addressed by column and
 * row from 1, and the drawing functions pass their bytes through one bounds check. Colours take
 * another path: text_palette holds the wanted ones, and they reach the screen only when a palette
 * is applied or faded through the VGA ports. The font pointer and text_palette are the state kept
 * between calls, and reset_text_screen_state puts both back to their start values.
 */
#include "common/textscreen/text_screen.h"

#include <cstring>

#include "common/textscreen/screen_font.h"
#include "platform/bios/video_bios.h"
#include "platform/machine/cpu.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"

namespace {

constexpr uint8_t BOX_VERTICAL = 0xB3;
constexpr uint8_t BOX_HORIZONTAL = 0xC4;
constexpr uint8_t BOX_TOP_LEFT = 0xDA;
constexpr uint8_t BOX_TOP_RIGHT = 0xBF;
constexpr uint8_t BOX_BOTTOM_LEFT = 0xC0;
constexpr uint8_t BOX_BOTTOM_RIGHT = 0xD9;
constexpr uint8_t BLOCK_FULL = 0xDB;
constexpr uint8_t BLOCK_LOWER = 0xDC;
constexpr uint8_t BLOCK_UPPER = 0xDF;
constexpr uint8_t SHADOW_ATTRIBUTE = 0x15;

constexpr int FONT_CHARACTERS = 256;
constexpr uint32_t FONT_BYTES = FONT_CHARACTERS * SCREEN_FONT_HEIGHT;
// The graphics font's row count as the BIOS takes it: 2 is 25 rows.
constexpr uint8_t GRAPHICS_FONT_25_ROWS = 2;
constexpr uint8_t TEXT_MODE_80X25 = 0x03;

// The cursor as a block of scan lines; bit 5 of the first hides it.
constexpr uint8_t CURSOR_FIRST_LINE = 6;
constexpr uint8_t CURSOR_LAST_LINE = 7;
constexpr uint8_t CURSOR_HIDDEN = 0x20;

// Fades move each component 2 steps a frame: out over 32 frames (to black
// from any colour), in over 22 frames from 44 below the colour.
constexpr int FADE_STEP = 2;
constexpr int FADE_OUT_FRAMES = 32;
constexpr int FADE_IN_FRAMES = 22;
constexpr int COMPONENTS = 3;
constexpr uint16_t GRAPHICS_CLEAR_BYTES = 64000;

struct TextScreenState {
  FarPtr font_table = NULL_FAR;
};
TextScreenState text_screen_state;

// Byte offset of a cell's character (plane 0) or attribute (plane 1).
long cell_offset(int x, int y, int plane) {
  // With 80 columns of 2-byte cells, column 1 of row 1 gives offset 0 and column 3 of row 2 gives
  // 160 + 4. The column is not checked, so one past the right edge means the first cell of the
  // next row.
  return static_cast<long>(y - 1) * SCREEN_COLUMNS * SCREEN_CELL_BYTES +
         static_cast<long>(x - 1) * SCREEN_CELL_BYTES + plane;
}

void write_cell_byte(long offset, uint8_t value) {
  // Bytes outside the page are dropped, so shapes may hang over its top or bottom. The test must
  // come before the cast to 16 bits, which would turn a negative offset into a large one.
  if (offset < 0 || offset >= SCREEN_PAGE_BYTES) return;
  *mem_at(FarPtr{TEXT_SEGMENT, static_cast<uint16_t>(offset)}) = value;
}

void put_char(int x, int y, uint8_t character) {
  write_cell_byte(cell_offset(x, y, PLANE_CHARACTERS), character);
}

// The BIOS keeps only a pointer to the graphics table, so the font must live
// in machine memory; a fresh machine clears the old copy, which is noticed here.
FarPtr font_table() {
  // A reference, so that a new allocation is remembered in the shared state. If it fails, the null
  // pointer is stored and the next call tries again.
  FarPtr& table = text_screen_state.font_table;
  if (!table.is_null() && std::memcmp(mem_at(table), SCREEN_FONT, FONT_BYTES) == 0) return table;
  table = static_alloc(FONT_BYTES);
  if (table.is_null()) return table;
  mem_copy_in(table, SCREEN_FONT, FONT_BYTES);
  return table;
}

// Waits out a retrace already under way, then for the next one to begin. Without the first loop,
// two calls within one retrace would both return at once and a fade would lose its one step a
// frame.
void wait_for_retrace_start() {
  while ((port_in8(VGA_INPUT_STATUS_PORT) & VGA_STATUS_RETRACE) != 0) {
  }
  while ((port_in8(VGA_INPUT_STATUS_PORT) & VGA_STATUS_RETRACE) == 0) {
  }
}

}  // namespace

// The DAC register behind each text colour, which is not always the colour's own number: colour 6
// is shown through register 20 and colour 8 through 56.
const uint8_t TEXT_COLOUR_DAC_REGISTER[TEXT_COLOURS] = {0,  1,  2,  3,  4,  5,  20, 7,
                                                        56, 57, 58, 59, 60, 61, 62, 63};

// Components run from 0 to 63, the range of the VGA's 6-bit DAC.
const TextPalette DEFAULT_TEXT_PALETTE = {{{0, 0, 0},
                                           {0, 22, 35},
                                           {0, 30, 40},
                                           {40, 40, 40},
                                           {45, 0, 0},
                                           {0, 10, 25},
                                           {0, 25, 63},
                                           {45, 45, 45},
                                           {21, 21, 21},
                                           {21, 21, 63},
                                           {21, 63, 21},
                                           {21, 63, 63},
                                           {63, 21, 21},
                                           {63, 21, 63},
                                           {63, 63, 21},
                                           {63, 63, 63}}};

// The usual VGA text colours. Only colours 1 to 7 differ from the default palette above.
const TextPalette STANDARD_TEXT_PALETTE = {{{0, 0, 0},
                                            {0, 0, 42},
                                            {0, 42, 0},
                                            {0, 42, 42},
                                            {42, 0, 0},
                                            {42, 0, 42},
                                            {42, 21, 0},
                                            {42, 42, 42},
                                            {21, 21, 21},
                                            {21, 21, 63},
                                            {21, 63, 21},
                                            {21, 63, 63},
                                            {63, 21, 21},
                                            {63, 21, 63},
                                            {63, 63, 21},
                                            {63, 63, 63}}};

// The colours a fade starts from or ends at. Changing them does not touch the screen until
// apply_text_palette or fade_text_palette runs.
TextPalette text_palette = DEFAULT_TEXT_PALETTE;

void reset_text_screen_state() {
  text_screen_state = TextScreenState{};
  text_palette = DEFAULT_TEXT_PALETTE;
}

// Both corners are included, and a rectangle whose end lies before its start draws nothing. Any
// plane other than PLANE_CHARACTERS is taken as the attributes.
void fill_rect(int8_t x1, int8_t y1, int8_t x2, int8_t y2, uint8_t value, uint8_t plane) {
  const int p = plane == PLANE_CHARACTERS ? PLANE_CHARACTERS : PLANE_ATTRIBUTES;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) write_cell_byte(cell_offset(x, y, p), value);
  }
}

void put_text(int x, int y, const char* text, uint8_t attribute) {
  size_t length = std::strlen(text);
  if (length > MAX_TEXT_LENGTH) length = MAX_TEXT_LENGTH;
  // Column 0 asks for centring, worked out from the length after the cut: 10 characters on 80
  // columns start at 40 - 5 = 35.
  if (x == 0) x = SCREEN_COLUMNS / 2 - static_cast<int>(length) / 2;
  // Cells follow each other in memory, so a long text runs on into the next row.
  long offset = cell_offset(x, y, PLANE_CHARACTERS);
  for (size_t i = 0; i < length; ++i, offset += SCREEN_CELL_BYTES) {
    write_cell_byte(offset, static_cast<uint8_t>(text[i]));
    // Attribute 0 leaves the colours of the cells as they are, so it cannot be used to ask for
    // black on black.
    if (attribute != 0) write_cell_byte(offset + PLANE_ATTRIBUTES, attribute);
  }
}

void clear_screen() { fill_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, ' ', PLANE_CHARACTERS); }

void draw_box(int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y) {
    put_char(x1, y, BOX_VERTICAL);
    put_char(x2, y, BOX_VERTICAL);
  }
  for (int x = x1; x <= x2; ++x) {
    put_char(x, y1, BOX_HORIZONTAL);
    put_char(x, y2, BOX_HORIZONTAL);
  }
  // The corners come last because both pairs of edges have run through these cells.
  put_char(x1, y1, BOX_TOP_LEFT);
  put_char(x1, y2, BOX_BOTTOM_LEFT);
  put_char(x2, y1, BOX_TOP_RIGHT);
  put_char(x2, y2, BOX_BOTTOM_RIGHT);
}

// Colours a window and gives it a shadow one column to the right and half a row down. The
// characters inside are left alone, so the caller clears or fills them.
void draw_window(int x1, int y1, int x2, int y2, uint8_t attribute) {
  auto s8 = [](int v) { return static_cast<int8_t>(v); };
  // The shadow's attributes also cover most of the window, so the window's own must be filled in
  // after them.
  fill_rect(s8(x1 + 1), s8(y1), s8(x2 + 1), s8(y2 + 1), SHADOW_ATTRIBUTE, PLANE_ATTRIBUTES);
  fill_rect(s8(x1), s8(y1), s8(x2), s8(y2), attribute, PLANE_ATTRIBUTES);
  fill_rect(s8(x1 + 1), s8(y2 + 1), s8(x2 + 1), s8(y2 + 1), BLOCK_UPPER, PLANE_CHARACTERS);
  // The shadow's right side starts with a lower half block and its bottom row is made of upper
  // half blocks, which gives the half-row offset.
  put_char(x2 + 1, y1, BLOCK_LOWER);
  fill_rect(s8(x2 + 1), s8(y1 + 1), s8(x2 + 1), s8(y2), BLOCK_FULL, PLANE_CHARACTERS);
}

// There is one save area, so a second save replaces the first and saves cannot be nested.
void save_screen() {
  mem_move(FarPtr{TEXT_SEGMENT, SCREEN_SAVE_OFFSET}, FarPtr{TEXT_SEGMENT, 0}, SCREEN_PAGE_BYTES);
}

void restore_screen() {
  mem_move(FarPtr{TEXT_SEGMENT, 0}, FarPtr{TEXT_SEGMENT, SCREEN_SAVE_OFFSET}, SCREEN_PAGE_BYTES);
}

void set_cursor_shape(int shown) {
  if (shown != 0) {
    bios_set_cursor_shape(CURSOR_FIRST_LINE, CURSOR_LAST_LINE);
  } else {
    bios_set_cursor_shape(CURSOR_HIDDEN, 0);
  }
}

void set_border_colour(uint8_t colour) { bios_set_overscan(colour); }

void load_screen_font(FontTarget target) {
  const FarPtr table = font_table();
  // Without machine memory for the table, the font in use stays.
  if (table.is_null()) return;
  if (target == FontTarget::TEXT) {
    bios_load_text_font(table, FONT_CHARACTERS, 0, SCREEN_FONT_HEIGHT, 0);
  } else {
    bios_set_graphics_font(table, GRAPHICS_FONT_25_ROWS, SCREEN_FONT_HEIGHT);
  }
}

void restore_text_mode() {
  // Colour 0 is made black before graphics memory is filled with 0, so the picture goes to black
  // ahead of the mode change.
  bios_set_dac_register(0, 0, 0, 0);
  mem_fill(FarPtr{GRAPHICS_SEGMENT, 0}, 0, GRAPHICS_CLEAR_BYTES);
  bios_set_video_mode(TEXT_MODE_80X25);
}

void set_default_text_palette() { text_palette = DEFAULT_TEXT_PALETTE; }

void apply_text_palette(const TextPalette& palette) {
  // Interrupts stay off from the wait to the last write, so that no handler can delay the update
  // or come between a register's index and its three components. They are switched on at the end
  // whatever their state was before the call.
  cpu_cli();
  wait_for_retrace_start();
  for (int k = 0; k < TEXT_COLOURS; ++k) {
    // The index is set for each colour because the registers do not follow one another.
    port_out8(VGA_DAC_WRITE_INDEX_PORT, TEXT_COLOUR_DAC_REGISTER[k]);
    port_out8(VGA_DAC_DATA_PORT, palette.colour[k].red);
    port_out8(VGA_DAC_DATA_PORT, palette.colour[k].green);
    port_out8(VGA_DAC_DATA_PORT, palette.colour[k].blue);
  }
  cpu_sti();
}

void fade_text_palette(FadeDirection direction) {
  if (direction == FadeDirection::OUT) {
    // Works on a copy, so text_palette keeps its colours for a later fade in.
    TextPalette work = text_palette;
    for (int step = 0; step < FADE_OUT_FRAMES; ++step) {
      for (TextColour& c : work.colour) {
        uint8_t* parts[COMPONENTS] = {&c.red, &c.green, &c.blue};
        for (uint8_t* v : parts) {
          // The test keeps a component from wrapping below zero to a bright value.
          if (*v >= FADE_STEP) *v = static_cast<uint8_t>(*v - FADE_STEP);
        }
      }
      apply_text_palette(work);
    }
    return;
  }
  constexpr int FADE_IN_DEPTH = FADE_IN_FRAMES * FADE_STEP;
  // Signed, because a component below 44 starts under zero.
  int start[TEXT_COLOURS][COMPONENTS];
  for (int k = 0; k < TEXT_COLOURS; ++k) {
    start[k][0] = text_palette.colour[k].red - FADE_IN_DEPTH;
    start[k][1] = text_palette.colour[k].green - FADE_IN_DEPTH;
    start[k][2] = text_palette.colour[k].blue - FADE_IN_DEPTH;
  }
  for (int step = 0; step < FADE_IN_FRAMES; ++step) {
    TextPalette shown;
    for (int k = 0; k < TEXT_COLOURS; ++k) {
      uint8_t* out[COMPONENTS] = {&shown.colour[k].red, &shown.colour[k].green,
                                  &shown.colour[k].blue};
      for (int c = 0; c < COMPONENTS; ++c) {
        // Adding before showing makes the last of the 22 steps land on the exact colour. A 63
        // starts at 19 and first shows 21, while a 20 starts at -24, is held at 0 and first shows
        // 2 in the 13th frame, so bright components appear sooner.
        start[k][c] += FADE_STEP;
        *out[c] = static_cast<uint8_t>(start[k][c] < 0 ? 0 : start[k][c]);
      }
    }
    apply_text_palette(shown);
  }
  apply_text_palette(text_palette);
}
