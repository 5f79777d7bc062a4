#include "platform/host/terminal_screen.h"

#include <charconv>

#include "platform/codepage/cp437.h"
#include "platform/host/picture_scaler.h"
#include "platform/host/terminal_colours.h"

namespace {

constexpr uint8_t UPPER_HALF_BLOCK = 0xDF;
// A cell of the terminal shows two pixel rows, one in each half.
constexpr int PIXEL_ROWS_PER_CELL = 2;

constexpr uint32_t RED_SHIFT = DISPLAY_RED_SHIFT, GREEN_SHIFT = DISPLAY_GREEN_SHIFT;
constexpr uint32_t COMPONENT_MASK = 0xFF;
// Room for any unsigned number in decimal.
constexpr size_t NUMBER_DIGITS = 12;
constexpr size_t UTF8_MAX_BYTES = 4;
// C0 controls, DEL and the C1 controls: never sent to the terminal.
constexpr char32_t FIRST_PRINTABLE = 0x20, DELETE = 0x7F, FIRST_AFTER_C1 = 0xA0;

uint32_t red_of(uint32_t c) { return (c >> RED_SHIFT) & COMPONENT_MASK; }
uint32_t green_of(uint32_t c) { return (c >> GREEN_SHIFT) & COMPONENT_MASK; }
uint32_t blue_of(uint32_t c) { return c & COMPONENT_MASK; }
uint32_t rgb_of(uint32_t r, uint32_t g, uint32_t b) {
  return (r << RED_SHIFT) | (g << GREEN_SHIFT) | b;
}

void resize(TerminalGrid& grid, int columns, int rows) {
  grid.columns = columns > 0 ? columns : 0;
  grid.rows = rows > 0 ? rows : 0;
  grid.cells.assign(static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows),
                    TerminalCell{' ', 0, 0});
}

void append_number(std::string& out, unsigned value) {
  char digits[NUMBER_DIGITS];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

constexpr int GLYPH_WIDTH = 8;

// The video BIOS's characters still on the picture, as characters on colour
// 0 (the BIOS clears the rest of a cell to it). A run of them along a text
// row is written as one piece of text from the terminal cell where it
// starts, so words read as words however the picture is scaled; the cells
// it spans beyond its characters are blank. Only where no two text rows
// share a terminal row; a smaller picture keeps the pixels alone.
void overlay_texts(const uint8_t* frame_buffer, const GraphicsTextCell* texts,
                   const uint32_t* palette, int width, int pixel_rows, TerminalGrid& out) {
  if (width < GRAPHICS_TEXT_COLUMNS) return;
  int cell_rows = (pixel_rows + PIXEL_ROWS_PER_CELL - 1) / PIXEL_ROWS_PER_CELL;
  constexpr int TEXT_ROWS_KEPT = GRAPHICS_TEXT_CELLS / GRAPHICS_TEXT_COLUMNS;
  auto shown = [&](int column, int row) {
    int i = row * GRAPHICS_TEXT_COLUMNS + column;
    return vga_graphics_text_shown(texts[i], i, frame_buffer);
  };
  auto blank = [&](int column, int row) {
    return texts[row * GRAPHICS_TEXT_COLUMNS + column].character == ' ';
  };
  for (int row = 0; row < TEXT_ROWS_KEPT; ++row) {
    for (int column = 0; column < GRAPHICS_TEXT_COLUMNS;) {
      if (!shown(column, row) || blank(column, row)) {
        ++column;
        continue;
      }
      int start = column, end = column;
      for (; column < GRAPHICS_TEXT_COLUMNS && shown(column, row); ++column)
        if (!blank(column, row)) end = column + 1;
      const GraphicsTextCell& first = texts[row * GRAPHICS_TEXT_COLUMNS + start];
      int text_rows = (GRAPHICS_HEIGHT + first.height - 1) / first.height;
      int centre_y = row * first.height + first.height / 2;
      if (cell_rows < text_rows || centre_y >= GRAPHICS_HEIGHT) continue;
      int y = centre_y * pixel_rows / GRAPHICS_HEIGHT / PIXEL_ROWS_PER_CELL;
      int x0 = start * GLYPH_WIDTH * width / GRAPHICS_WIDTH;
      int x_end = end * GLYPH_WIDTH * width / GRAPHICS_WIDTH;
      if (y >= out.rows) continue;
      uint32_t foreground = palette[first.colour];
      for (int k = 0; x0 + k < x_end || k < end - start; ++k) {
        int x = x0 + k;
        if (x >= out.columns) break;
        uint8_t character = ' ';
        if (k < end - start) {
          const GraphicsTextCell& text = texts[row * GRAPHICS_TEXT_COLUMNS + start + k];
          character = text.character;
          if (character != ' ') foreground = palette[text.colour];
        }
        out.cells[static_cast<size_t>(y * out.columns + x)] =
            TerminalCell{character, foreground, palette[0]};
      }
    }
  }
}

}  // namespace

void terminal_compose_text(const uint8_t* text_memory, const DacColour* dac, int columns, int rows,
                           TerminalGrid& out) {
  resize(out, columns, rows);
  uint32_t colours[VGA_TEXT_COLOURS];
  for (uint8_t k = 0; k < VGA_TEXT_COLOURS; ++k)
    colours[k] = display_rgb(dac[vga_text_colour_register(k)]);
  int shown_rows = rows < TEXT_ROWS ? rows : TEXT_ROWS;
  int shown_columns = columns < TEXT_COLUMNS ? columns : TEXT_COLUMNS;
  for (int y = 0; y < shown_rows; ++y) {
    for (int x = 0; x < shown_columns; ++x) {
      const uint8_t* cell = text_memory + (y * TEXT_COLUMNS + x) * TEXT_CELL_BYTES;
      const uint8_t attribute = cell[TEXT_ATTRIBUTE_OFFSET];
      out.cells[static_cast<size_t>(y * columns + x)] = TerminalCell{
          cell[0], colours[text_foreground(attribute)], colours[text_background(attribute)]};
    }
  }
}

void terminal_graphics_size(int columns, int rows, int* width, int* pixel_rows) {
  // A half-block pixel is about square, so 4:3 is width : pixel rows.
  PixelRect shown = four_by_three_in(columns < GRAPHICS_WIDTH ? columns : GRAPHICS_WIDTH,
                                     PIXEL_ROWS_PER_CELL * rows);
  *width = shown.width;
  *pixel_rows = shown.height;
}

void terminal_compose_graphics(const uint8_t* frame_buffer, const DacColour* dac, int columns,
                               int rows, TerminalGrid& out, const GraphicsTextCell* texts) {
  resize(out, columns, rows);
  int width, height;
  terminal_graphics_size(columns, rows, &width, &height);
  if (width == 0 || height == 0) return;
  uint32_t palette[DAC_COLOURS];
  for (int i = 0; i < DAC_COLOURS; ++i) palette[i] = display_rgb(dac[i]);
  for (int cy = 0; cy * PIXEL_ROWS_PER_CELL < height; ++cy) {
    for (int x = 0; x < width; ++x) {
      uint32_t pair[PIXEL_ROWS_PER_CELL] = {0, 0};
      for (int half = 0; half < PIXEL_ROWS_PER_CELL; ++half) {
        int py = cy * PIXEL_ROWS_PER_CELL + half;
        if (py >= height) break;
        // Average the source box so thin lines do not vanish in the reduction.
        int x0 = x * GRAPHICS_WIDTH / width, x1 = (x + 1) * GRAPHICS_WIDTH / width;
        int y0 = py * GRAPHICS_HEIGHT / height, y1 = (py + 1) * GRAPHICS_HEIGHT / height;
        if (x1 <= x0) x1 = x0 + 1;
        if (y1 <= y0) y1 = y0 + 1;
        uint32_t r = 0, g = 0, b = 0, n = 0;
        for (int sy = y0; sy < y1; ++sy) {
          for (int sx = x0; sx < x1; ++sx) {
            uint32_t c = palette[frame_buffer[sy * GRAPHICS_WIDTH + sx]];
            r += red_of(c);
            g += green_of(c);
            b += blue_of(c);
            ++n;
          }
        }
        pair[half] = rgb_of(r / n, g / n, b / n);
      }
      out.cells[static_cast<size_t>(cy * columns + x)] =
          TerminalCell{UPPER_HALF_BLOCK, pair[0], pair[1]};
    }
  }
  if (texts != nullptr) overlay_texts(frame_buffer, texts, palette, width, height, out);
}

void terminal_update(TerminalGrid& shown, const TerminalGrid& wanted, std::string& out,
                     TerminalColours depth) {
  bool whole = shown.columns != wanted.columns || shown.rows != wanted.rows ||
               shown.cells.size() != wanted.cells.size();
  if (whole) resize(shown, wanted.columns, wanted.rows);
  // Where the terminal's cursor is and which colours are set; unknown at the
  // start of each update, since someone else may have written in between.
  int cursor_x = -1, cursor_y = -1;
  bool colours_known = false;
  uint32_t foreground = 0, background = 0;
  for (int y = 0; y < wanted.rows; ++y) {
    for (int x = 0; x < wanted.columns; ++x) {
      size_t i = static_cast<size_t>(y * wanted.columns + x);
      const TerminalCell& cell = wanted.cells[i];
      if (!whole && shown.cells[i] == cell) continue;
      if (cursor_x != x || cursor_y != y) {
        out += "\x1b[";
        append_number(out, static_cast<unsigned>(y + 1));
        out += ';';
        append_number(out, static_cast<unsigned>(x + 1));
        out += 'H';
      }
      bool new_fg = !colours_known || foreground != cell.foreground;
      bool new_bg = !colours_known || background != cell.background;
      if (new_fg || new_bg) {
        out += "\x1b[";
        if (new_fg) append_sgr_colour(out, depth, true, cell.foreground);
        if (new_fg && new_bg) out += ';';
        if (new_bg) append_sgr_colour(out, depth, false, cell.background);
        out += 'm';
        foreground = cell.foreground;
        background = cell.background;
        colours_known = true;
      }
      terminal_append_character(out, cell.character);
      shown.cells[i] = cell;
      cursor_y = y;
      // After the last column the cursor waits to wrap: place it anew.
      cursor_x = x + 1 < wanted.columns ? x + 1 : -1;
    }
  }
}

void terminal_append_character(std::string& out, uint8_t character) {
  char32_t code = CP437_TO_UNICODE[character];
  // The table never maps to a control character; should it ever, a
  // terminal must still not see one.
  if (code < FIRST_PRINTABLE || (code >= DELETE && code < FIRST_AFTER_C1)) {
    out += '?';
    return;
  }
  char utf8[UTF8_MAX_BYTES];
  out.append(utf8, static_cast<size_t>(cp437_to_utf8(character, utf8)));
}
