/*
 * Carries out INT 10h for text mode 3 and graphics mode 13h by changing the shared VgaState, video
 * memory and the BIOS data area. The register dispatcher at the end unpacks its arguments and
 * calls the bios_ services, which charge their time and then use the helpers, choosing text or
 * graphics by the current mode. The cursor lives in VgaState and is copied to the data area after
 * each move, so both must change together. Services that change cells or the cursor finish with
 * vga_mark_changed.
 */
#include "platform/bios/video_bios.h"

#include <cstring>

#include "platform/devices/default_font.h"
#include "platform/devices/vga.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"

namespace {

constexpr Nanos VIDEO_CALL_NS = 3 * NS_PER_US;
constexpr int GRAPHICS_COLUMNS = GRAPHICS_WIDTH / 8;

// Where the BIOS data area keeps the video state.
constexpr uint16_t BDA_VIDEO_MODE = 0x49;
constexpr uint16_t BDA_COLUMNS = 0x4A;
constexpr uint16_t BDA_CURSOR_POSITION = 0x50;
constexpr uint16_t BDA_CURSOR_SHAPE = 0x60;
constexpr uint16_t BDA_LAST_ROW = 0x84;
constexpr uint16_t BDA_CHAR_HEIGHT = 0x85;

// The bell: timer channel 2 at about 900 Hz through the speaker.
constexpr uint16_t SPEAKER_PORT = 0x61;
constexpr uint16_t BELL_DIVISOR = 1331;
constexpr Nanos BELL_NS = 500 * NS_PER_MS;

// Each service calls this first, so time passes even for a request it then ignores; an unknown AH
// reaches no service and costs nothing here.
void charge() { safe_point(VIDEO_CALL_NS); }

FarPtr bda(uint16_t offset) { return FarPtr{BIOS_DATA_SEGMENT, offset}; }
// A cell is two bytes, character then attribute: index 81 is offset 162, its attribute 163. The
// offset is cut to 16 bits, so an index not bounded by the screen must be checked against
// TEXT_MEMORY_BYTES first.
FarPtr text_cell(uint32_t index) { return FarPtr{TEXT_SEGMENT, static_cast<uint16_t>(index * 2)}; }

bool graphics() { return vga_state().mode == VideoMode::GRAPHICS_320X200; }
int columns() { return graphics() ? GRAPHICS_COLUMNS : TEXT_COLUMNS; }
// In graphics mode the program's font call picks this number, and it need not fit the screen: 43
// rows of 8 lines would need 344, so drawing and scrolling clip by pixel line as well.
int rows() { return graphics() ? vga_state().graphics_rows : TEXT_ROWS; }

void store_cursor() {
  const VgaState& s = vga_state();
  // Column in the low byte and row in the high one, so a word read gives (row << 8) | column.
  mem_write8(bda(BDA_CURSOR_POSITION), s.cursor_column);
  mem_write8(bda(BDA_CURSOR_POSITION + 1), s.cursor_row);
}

// One cell of mode 13h: glyph pixels in `colour`, the rest of the cell in 0.
// Rows below the screen are left out.
void draw_graphics_cell(uint32_t cell, uint8_t character, uint8_t colour) {
  const VgaState& s = vga_state();
  int height = s.graphics_font_height;
  int column = static_cast<int>(cell % GRAPHICS_COLUMNS);
  int row = static_cast<int>(cell / GRAPHICS_COLUMNS);
  // Glyphs lie packed, `height` bytes each: with 8-line glyphs, character 65 starts at byte 520.
  FarPtr glyph = far_add(s.graphics_font, static_cast<uint32_t>(character) * height);
  uint8_t* frame = mem_at(FarPtr{GRAPHICS_SEGMENT, 0});
  GraphicsTextCell record;
  record.character = character;
  record.colour = colour;
  record.height = static_cast<uint8_t>(height);
  bool visible = false;
  for (int y = 0; y < height; ++y) {
    int py = row * height + y;
    // Glyph bytes past this point are not read either, so `visible` is judged by the lines that
    // reach the screen alone.
    if (py >= GRAPHICS_HEIGHT) break;
    uint8_t bits = mem_read8(far_add(glyph, static_cast<uint32_t>(y)));
    uint8_t* out = frame + py * GRAPHICS_WIDTH + column * 8;
    // Bit 7 is the leftmost pixel: 0xC0 paints the first two pixels and sets the other six to 0.
    for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? colour : 0;
    if (y < GRAPHICS_TEXT_MAX_HEIGHT) record.glyph[y] = bits;
    visible = visible || bits != 0;
  }
  // A glyph in colour 0 is pixels only; blanks count (they part the words).
  record.drawn = (!visible || colour != 0) && height <= GRAPHICS_TEXT_MAX_HEIGHT;
  // Whatever its code, a glyph without pixels is recorded as a space, because the table may be the
  // program's own.
  if (!visible) record.character = ' ';
  if (cell < static_cast<uint32_t>(GRAPHICS_TEXT_CELLS)) vga_state().graphics_text[cell] = record;
}

// Cells are numbered straight through the rows, so a long count runs on into the next row: in 40
// columns, row 2 column 5 is cell 85. Graphics stops after the last text row, text mode at the end
// of text memory. The cursor stays put and a count of 0 writes nothing.
void write_cells(uint8_t character, uint8_t attribute, uint16_t count, bool with_attribute) {
  const VgaState& s = vga_state();
  uint32_t first = static_cast<uint32_t>(s.cursor_row) * columns() + s.cursor_column;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t cell = first + i;
    if (graphics()) {
      if (cell >= static_cast<uint32_t>(GRAPHICS_COLUMNS * rows())) break;
      draw_graphics_cell(cell, character, attribute);
    } else {
      if (cell * 2 >= TEXT_MEMORY_BYTES) break;
      mem_write8(text_cell(cell), character);
      if (with_attribute) mem_write8(far_add(text_cell(cell), 1), attribute);
    }
  }
  vga_mark_changed();
}

// Goes from the top down so that each source row is read before it is overwritten. Scrolling rows
// 0-24 by 1 gives row 0 the cells of row 1, and row 24, with no source inside the window, becomes
// blank.
void scroll_text_up(int lines, uint8_t attribute, int top, int left, int bottom, int right) {
  int height = bottom - top + 1;
  // A shift of the full height leaves no row a source, which blanks the window.
  if (lines <= 0 || lines > height) lines = height;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      FarPtr dst = text_cell(static_cast<uint32_t>(row * TEXT_COLUMNS + column));
      int from = row + lines;
      uint16_t value = static_cast<uint16_t>((attribute << 8) | ' ');
      if (from <= bottom)
        value = mem_read16(text_cell(static_cast<uint32_t>(from * TEXT_COLUMNS + column)));
      mem_write16(dst, value);
    }
  }
}

// Mode 13h: text rows of the graphics font's height, cut at the screen's foot.
void scroll_graphics_up(int lines, int top, int left, int bottom, int right) {
  int height = vga_state().graphics_font_height;
  int y0 = top * height, y1 = (bottom + 1) * height;
  if (y1 > GRAPHICS_HEIGHT) y1 = GRAPHICS_HEIGHT;
  int shift = (lines <= 0 || lines > bottom - top + 1) ? y1 - y0 : lines * height;
  int x0 = left * 8, width = (right - left + 1) * 8;
  uint8_t* frame = mem_at(FarPtr{GRAPHICS_SEGMENT, 0});
  for (int y = y0; y < y1; ++y) {
    uint8_t* dst = frame + y * GRAPHICS_WIDTH + x0;
    if (y + shift < y1) {
      std::memmove(dst, frame + (y + shift) * GRAPHICS_WIDTH + x0, static_cast<size_t>(width));
    } else {
      std::memset(dst, 0, static_cast<size_t>(width));
    }
  }
}

void scroll_up(int lines, uint8_t attribute, int top, int left, int bottom, int right) {
  // Clamping comes before the emptiness test, so a window wholly off the screen is dropped:
  // columns 50-79 in a 40-column mode become 50-39.
  if (right >= columns()) right = columns() - 1;
  if (bottom >= rows()) bottom = rows() - 1;
  if (top > bottom || left > right) return;
  if (graphics()) {
    scroll_graphics_up(lines, top, left, bottom, right);
  } else {
    scroll_text_up(lines, attribute, top, left, bottom, right);
  }
  vga_mark_changed();
}

// The divisor goes out low byte first, as the control byte 0xB6 demands: 1331 is 0x533, sent as
// 0x33 and then 0x05. Bits 0 and 1 of the speaker port open the timer's gate and pass its output
// on.
void bell() {
  port_out8(0x43, 0xB6);
  port_out8(0x42, BELL_DIVISOR & 0xFF);
  port_out8(0x42, BELL_DIVISOR >> 8);
  uint8_t saved = port_in8(SPEAKER_PORT);
  port_out8(SPEAKER_PORT, saved | 0x03);
  clock_wait_until(clock_now() + BELL_NS);
  // Both bits are cleared rather than restored, so a tone already sounding before the bell is off
  // afterwards.
  port_out8(SPEAKER_PORT, saved & 0xFC);
}

}  // namespace

void bios_set_video_mode(uint8_t mode) {
  charge();
  // Bit 7 keeps the contents of video memory: 0x93 is mode 13h without clearing. Palette, fonts
  // and cursor are reset all the same.
  bool keep_memory = (mode & 0x80) != 0;
  mode &= 0x7F;
  if (mode != 0x03 && mode != 0x13) return;  // the adapter offers no other
  VgaState& s = vga_state();
  // Must precede the data area writes below, since columns() goes by the mode.
  s.mode = static_cast<VideoMode>(mode);
  if (!keep_memory) {
    for (uint32_t i = 0; i < TEXT_MEMORY_BYTES / 2; ++i) mem_write16(text_cell(i), 0x0720);
    mem_fill(FarPtr{GRAPHICS_SEGMENT, 0}, 0, GRAPHICS_MEMORY_BYTES);
  }
  if (mode == 0x13) {
    vga_load_default_dac();
  } else {
    vga_load_text_dac();
  }
  // Undoes any font a program loaded; it has to load its fonts again after a mode set.
  std::memcpy(s.text_font, DEFAULT_FONT, sizeof s.text_font);
  s.graphics_font = VGA_ROM_FONT;
  s.graphics_font_height = TEXT_CELL_HEIGHT;
  s.graphics_rows = TEXT_ROWS;
  s.cursor_row = s.cursor_column = 0;
  s.cursor_start = 6;
  s.cursor_end = 7;
  s.overscan = 0;
  s.dac_write_index = s.dac_read_index = 0;
  s.dac_write_component = s.dac_read_component = 0;
  mem_write8(bda(BDA_VIDEO_MODE), mode);
  mem_write16(bda(BDA_COLUMNS), static_cast<uint16_t>(columns()));
  mem_write8(bda(BDA_LAST_ROW), TEXT_ROWS - 1);
  mem_write16(bda(BDA_CHAR_HEIGHT), TEXT_CELL_HEIGHT);
  // End line first, so the word reads 0x0607, start in the high byte, as service 03h returns it in
  // CX.
  mem_write8(bda(BDA_CURSOR_SHAPE), s.cursor_end);
  mem_write8(bda(BDA_CURSOR_SHAPE + 1), s.cursor_start);
  store_cursor();
  vga_check_memory();
  vga_mark_changed();
}

uint8_t bios_get_video_mode() {
  charge();
  return static_cast<uint8_t>(vga_state().mode);
}

void bios_set_cursor_shape(uint8_t start, uint8_t end) {
  charge();
  VgaState& s = vga_state();
  s.cursor_start = start;
  s.cursor_end = end;
  mem_write8(bda(BDA_CURSOR_SHAPE), end);
  mem_write8(bda(BDA_CURSOR_SHAPE + 1), start);
  vga_mark_changed();
}

void bios_set_cursor_position(uint8_t row, uint8_t column) {
  charge();
  VgaState& s = vga_state();
  // Taken without a range check; the routines that write at the cursor test the cell themselves.
  s.cursor_row = row;
  s.cursor_column = column;
  store_cursor();
  vga_mark_changed();
}

void bios_get_cursor_position(uint8_t& row, uint8_t& column) {
  charge();
  row = vga_state().cursor_row;
  column = vga_state().cursor_column;
}

void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
  charge();
  scroll_up(lines, attribute, top, left, bottom, right);
}

void bios_read_char_attr(uint8_t& character, uint8_t& attribute) {
  charge();
  const VgaState& s = vga_state();
  uint32_t cell = static_cast<uint32_t>(s.cursor_row) * TEXT_COLUMNS + s.cursor_column;
  // Graphics mode, or a cursor beyond text memory, answers 0 for both.
  character = attribute = 0;
  if (graphics() || cell * 2 >= TEXT_MEMORY_BYTES) return;
  character = mem_read8(text_cell(cell));
  attribute = mem_read8(far_add(text_cell(cell), 1));
}

void bios_set_overscan(uint8_t colour) {
  charge();
  vga_state().overscan = colour;
  vga_mark_changed();
}

// As the VGA BIOS does it: through the DAC's ports.
void bios_set_dac_register(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  charge();
  // One index, then three data writes; the DAC tells the components apart only by their order.
  port_out8(VGA_DAC_WRITE_INDEX_PORT, index);
  port_out8(VGA_DAC_DATA_PORT, red);
  port_out8(VGA_DAC_DATA_PORT, green);
  port_out8(VGA_DAC_DATA_PORT, blue);
}

void bios_write_char_attr(uint8_t character, uint8_t attribute, uint16_t count) {
  charge();
  write_cells(character, attribute, count, true);
}

void bios_write_char(uint8_t character, uint8_t colour, uint16_t count) {
  charge();
  write_cells(character, colour, count, false);
}

// Moves a local copy of the cursor and stores it once at the end, after any scroll. In text mode
// `colour` has no effect, as the cell keeps its attribute.
void bios_teletype(uint8_t character, uint8_t colour) {
  charge();
  VgaState& s = vga_state();
  int row = s.cursor_row, column = s.cursor_column;
  switch (character) {
    case 0x07:
      // Returns only after the tone has ended; the cursor has not moved, so nothing needs storing.
      bell();
      return;
    case 0x08:
      // Erases nothing and stops at column 0 instead of going back a row.
      if (column > 0) --column;
      break;
    case 0x0D:
      column = 0;
      break;
    case 0x0A:
      ++row;
      break;
    default: {
      uint32_t cell = static_cast<uint32_t>(row * columns() + column);
      if (graphics()) {
        draw_graphics_cell(cell, character, colour);
      } else if (cell * 2 < TEXT_MEMORY_BYTES) {
        mem_write8(text_cell(cell), character);
      }
      // Wraps as soon as the last column is filled, so a character in the bottom right corner
      // scrolls the screen at once.
      if (++column >= columns()) {
        column = 0;
        ++row;
      }
      break;
    }
  }
  if (row >= rows()) {
    // The new bottom line takes the attribute found at the cursor.
    uint8_t attribute = 0;
    if (!graphics()) {
      uint32_t cell = static_cast<uint32_t>((rows() - 1) * TEXT_COLUMNS + column);
      // Read before the scroll moves that row up. After a wrap `column` is already 0, so the row's
      // first cell decides.
      attribute = mem_read8(far_add(text_cell(cell), 1));
    }
    scroll_up(1, attribute, 0, 0, rows() - 1, columns() - 1);
    // However far below the screen the cursor was, one line is scrolled and it lands on the last
    // row.
    row = rows() - 1;
  }
  s.cursor_row = static_cast<uint8_t>(row);
  s.cursor_column = static_cast<uint8_t>(column);
  store_cursor();
  vga_mark_changed();
}

void bios_load_text_font(FarPtr table, uint16_t count, uint16_t first, uint8_t bytes_per_glyph,
                         uint8_t block) {
  charge();
  if (block != 0) return;  // only block 0 is ever shown
  VgaState& s = vga_state();
  // Taller glyphs lose their lower lines, while shorter ones leave the old font's lines below
  // them. The step through the table stays bytes_per_glyph either way.
  int rows_kept = bytes_per_glyph < TEXT_CELL_HEIGHT ? bytes_per_glyph : TEXT_CELL_HEIGHT;
  for (uint32_t i = 0; i < count && first + i < FONT_GLYPHS; ++i) {
    FarPtr glyph = far_add(table, i * bytes_per_glyph);
    for (int y = 0; y < rows_kept; ++y) {
      s.text_font[first + i][y] = mem_read8(far_add(glyph, static_cast<uint32_t>(y)));
    }
  }
  vga_mark_changed();
}

void bios_set_graphics_font(FarPtr table, uint8_t row_specifier, uint8_t bytes_per_glyph) {
  charge();
  VgaState& s = vga_state();
  // Only the address is kept: glyphs are read at each draw, so the table must stay in memory, and
  // changes to it show in later text.
  s.graphics_font = table;
  s.graphics_font_height = bytes_per_glyph;
  s.graphics_rows = row_specifier == 1 ? 14 : row_specifier == 3 ? 43 : TEXT_ROWS;
}

void bios_video_interrupt(CpuRegs& regs) {
  switch (regs.ah()) {
    case 0x00:
      bios_set_video_mode(regs.al());
      break;
    case 0x01:
      bios_set_cursor_shape(regs.ch(), regs.cl());
      break;
    case 0x02:
      bios_set_cursor_position(regs.dh(), regs.dl());
      break;
    case 0x03: {
      uint8_t row = 0, column = 0;
      bios_get_cursor_position(row, column);
      // Row 5, column 10 comes back as 0x050A.
      regs.dx = static_cast<uint16_t>((row << 8) | column);
      regs.cx = static_cast<uint16_t>((vga_state().cursor_start << 8) | vga_state().cursor_end);
      break;
    }
    case 0x06:
      bios_scroll_up(regs.al(), regs.bh(), regs.ch(), regs.cl(), regs.dh(), regs.dl());
      break;
    case 0x08: {
      uint8_t character = 0, attribute = 0;
      bios_read_char_attr(character, attribute);
      regs.ax = static_cast<uint16_t>((attribute << 8) | character);
      break;
    }
    case 0x09:
      bios_write_char_attr(regs.al(), regs.bl(), regs.cx);
      break;
    case 0x0A:
      bios_write_char(regs.al(), regs.bl(), regs.cx);
      break;
    case 0x0B:
      if (regs.bh() == 0) bios_set_overscan(regs.bl());
      break;
    case 0x0E:
      bios_teletype(regs.al(), regs.bl());
      break;
    case 0x0F: {
      uint8_t mode = bios_get_video_mode();
      // Columns in AH and mode in AL: 40 columns in mode 13h give 0x2813. BH, the page, is then
      // set to 0 while BL survives.
      regs.ax = static_cast<uint16_t>((columns() << 8) | mode);
      regs.bx = static_cast<uint16_t>(regs.bx & 0x00FF);
      break;
    }
    case 0x10:
      if (regs.al() == 0x10) {
        // The components come in DH, CH and CL, not in register order.
        bios_set_dac_register(regs.bl(), regs.dh(), regs.ch(), regs.cl());
      }
      break;
    case 0x11:
      if (regs.al() == 0x00) {
        bios_load_text_font(FarPtr{regs.es, regs.bp}, regs.cx, regs.dx, regs.bh(), regs.bl());
      } else if (regs.al() == 0x21) {
        bios_set_graphics_font(FarPtr{regs.es, regs.bp}, regs.bl(), static_cast<uint8_t>(regs.cx));
      }
      break;
    default:
      break;
  }
}
