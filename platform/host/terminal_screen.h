#pragma once
#include "platform/host_only.h"
// The virtual screen as a grid of terminal cells, and the bytes that bring
// a terminal from one grid to the next. Every cell holds a code page 437
// character that goes out through the code page table, so no byte of a
// program's screen reaches the terminal as a control code.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/vga.h"
#include "platform/host/terminal_colours.h"

struct TerminalCell {
  uint8_t character = ' ';                  // code page 437
  uint32_t foreground = 0, background = 0;  // 0xRRGGBB
  friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

struct TerminalGrid {
  int columns = 0, rows = 0;
  std::vector<TerminalCell> cells;  // row by row
};

// The text screen (4000 bytes of characters and attributes) in the top left
// corner, cut to the terminal's size; colours through the DAC with the text
// attribute mapping. The rest of the terminal is blank black.
void terminal_compose_text(const uint8_t* text_memory, const DacColour* dac, int columns, int rows,
                           TerminalGrid& out);
// The 320 x 200 picture reduced to fit the terminal at 4:3, two pixels a
// cell in upper half blocks (top pixel in the foreground colour). With
// `texts` (GRAPHICS_TEXT_CELLS of them), the video BIOS's characters that
// still stand on the picture are shown as characters, where each text cell
// gets a terminal cell of its own.
void terminal_compose_graphics(const uint8_t* frame_buffer, const DacColour* dac, int columns,
                               int rows, TerminalGrid& out,
                               const GraphicsTextCell* texts = nullptr);
// Columns and pixel rows of the reduced picture on a terminal of that size.
void terminal_graphics_size(int columns, int rows, int* width, int* pixel_rows);

// Appends to `out` what turns a terminal showing `shown` into `wanted` and
// then makes `shown` equal to `wanted`. Cells that did not change are not
// written; a `shown` of another size (or empty) is redrawn whole.
// Colours at the terminal's depth.
void terminal_update(TerminalGrid& shown, const TerminalGrid& wanted, std::string& out,
                     TerminalColours depth = TerminalColours::TRUE_COLOUR);

// UTF-8 of a code page 437 character.
void terminal_append_character(std::string& out, uint8_t character);
