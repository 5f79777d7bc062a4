#include "platform/host/terminal_screen.h"

#include <charconv>

#include "platform/host/cp437.h"

namespace {

constexpr uint8_t UPPER_HALF_BLOCK = 0xDF;

uint32_t rgb(const DacColour& c) {
  return (uint32_t{dac_to_8bit(c.r)} << 16) | (uint32_t{dac_to_8bit(c.g)} << 8) | dac_to_8bit(c.b);
}

void resize(TerminalGrid& grid, int columns, int rows) {
  grid.columns = columns > 0 ? columns : 0;
  grid.rows = rows > 0 ? rows : 0;
  grid.cells.assign(static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows),
                    TerminalCell{' ', 0, 0});
}

void append_number(std::string& out, unsigned value) {
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void append_colour(std::string& out, const char* selector, uint32_t colour) {
  out += selector;
  append_number(out, (colour >> 16) & 0xFF);
  out += ';';
  append_number(out, (colour >> 8) & 0xFF);
  out += ';';
  append_number(out, colour & 0xFF);
}

}  // namespace

void terminal_compose_text(const uint8_t* text_memory, const DacColour* dac, int columns, int rows,
                           TerminalGrid& out) {
  resize(out, columns, rows);
  uint32_t colours[16];
  for (uint8_t k = 0; k < 16; ++k) colours[k] = rgb(dac[vga_text_colour_register(k)]);
  int shown_rows = rows < TEXT_ROWS ? rows : TEXT_ROWS;
  int shown_columns = columns < TEXT_COLUMNS ? columns : TEXT_COLUMNS;
  for (int y = 0; y < shown_rows; ++y) {
    for (int x = 0; x < shown_columns; ++x) {
      const uint8_t* cell = text_memory + (y * TEXT_COLUMNS + x) * 2;
      // Attribute bit 7 is a bright background, as the display renders it.
      out.cells[static_cast<size_t>(y * columns + x)] =
          TerminalCell{cell[0], colours[cell[1] & 0x0F], colours[cell[1] >> 4]};
    }
  }
}

void terminal_graphics_size(int columns, int rows, int* width, int* pixel_rows) {
  // A half-block pixel is about square, so 4:3 is width : pixel rows.
  int w = columns < GRAPHICS_WIDTH ? columns : GRAPHICS_WIDTH;
  int h = w * 3 / 4;
  if (h > 2 * rows) {
    h = 2 * rows;
    w = h * 4 / 3;
  }
  *width = w > 0 ? w : 0;
  *pixel_rows = h > 0 ? h : 0;
}

void terminal_compose_graphics(const uint8_t* frame_buffer, const DacColour* dac, int columns,
                               int rows, TerminalGrid& out) {
  resize(out, columns, rows);
  int width, height;
  terminal_graphics_size(columns, rows, &width, &height);
  if (width == 0 || height == 0) return;
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = rgb(dac[i]);
  for (int cy = 0; cy * 2 < height; ++cy) {
    for (int x = 0; x < width; ++x) {
      uint32_t pair[2] = {0, 0};
      for (int half = 0; half < 2; ++half) {
        int py = cy * 2 + half;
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
            r += (c >> 16) & 0xFF;
            g += (c >> 8) & 0xFF;
            b += c & 0xFF;
            ++n;
          }
        }
        pair[half] = ((r / n) << 16) | ((g / n) << 8) | (b / n);
      }
      out.cells[static_cast<size_t>(cy * columns + x)] =
          TerminalCell{UPPER_HALF_BLOCK, pair[0], pair[1]};
    }
  }
}

void terminal_update(TerminalGrid& shown, const TerminalGrid& wanted, std::string& out) {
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
        if (new_fg) append_colour(out, "38;2;", cell.foreground);
        if (new_fg && new_bg) out += ';';
        if (new_bg) append_colour(out, "48;2;", cell.background);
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
  if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
    out += '?';
    return;
  }
  char utf8[4];
  out.append(utf8, static_cast<size_t>(cp437_to_utf8(character, utf8)));
}
