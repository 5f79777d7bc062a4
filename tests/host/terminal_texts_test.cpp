// The video BIOS's characters in mode 13h shown as characters over the half
// blocks, while they stand on the picture and where the terminal is large
// enough to give each text row its own terminal row.
#include <gtest/gtest.h>

#include <string>

#include "platform/bios/video_bios.h"
#include "platform/devices/vga.h"
#include "platform/host/terminal_screen.h"
#include "platform/machine/memory.h"
#include "tests/support/test_machine.h"

namespace {

constexpr uint8_t MODE_13H = 0x13;
constexpr uint8_t WHITE = 15;

// The cursor is moved by hand after each character, because writing one leaves it where it was.
void write_text(uint8_t row, uint8_t column, const char* text, uint8_t colour) {
  bios_set_cursor_position(row, column);
  for (const char* c = text; *c != '\0'; ++c) {
    bios_write_char(static_cast<uint8_t>(*c), colour, 1);
    bios_set_cursor_position(row, ++column);
  }
}

// The characters of terminal row `y` that are not half blocks.
std::string row_text(const TerminalGrid& grid, int y) {
  // Dropping the half blocks closes the gaps between letters that stand more than one cell apart,
  // so a word can be searched for whole. Blank cells beside the picture stay as spaces.
  std::string s;
  for (int x = 0; x < grid.columns; ++x) {
    uint8_t c = grid.cells[static_cast<size_t>(y * grid.columns + x)].character;
    if (c != 0xDF) s += static_cast<char>(c);
  }
  return s;
}

std::string all_text(const TerminalGrid& grid) {
  std::string s;
  for (int y = 0; y < grid.rows; ++y) s += row_text(grid, y);
  return s;
}

// Reads the current machine's video memory, DAC and recorded texts, so a TestMachine must exist
// and its mode be set.
TerminalGrid compose(int columns, int rows) {
  TerminalGrid grid;
  const VgaState& vga = vga_state();
  terminal_compose_graphics(mem_at(FarPtr{GRAPHICS_SEGMENT, 0}), vga.dac, columns, rows, grid,
                            vga.graphics_text);
  return grid;
}

TEST(TerminalTexts, WordsStandInTheirPlaceInTheirColour) {
  TestMachine m;
  bios_set_video_mode(MODE_13H);
  // Filled before the text is written; painting afterwards would count as drawing over it.
  mem_fill(FarPtr{GRAPHICS_SEGMENT, 0}, 7, GRAPHICS_WIDTH * GRAPHICS_HEIGHT);  // a grey picture
  write_text(3, 10, "PRESS A KEY", WHITE);
  // 80 x 25: the picture is 66 x 25 cells, a text cell 1.65 of them across.
  TerminalGrid grid = compose(80, 25);
  const int font_height = vga_state().graphics_font_height;
  // The middle line of text row 3, scaled from 200 lines to 50 pixel rows, two to a cell. A font
  // 14 lines high gives 49 * 50 / 200 = 12, then row 6; the column below is 80 * 66 / 320 = 16.
  const int y = (3 * font_height + font_height / 2) * 50 / 200 / 2;
  const int x = 10 * 8 * 66 / 320;
  EXPECT_EQ(row_text(grid, y).substr(0, 11), "PRESS A KEY");
  const TerminalCell& p = grid.cells[static_cast<size_t>(y * 80 + x)];
  EXPECT_EQ(p.character, 'P');
  EXPECT_EQ(p.foreground, display_rgb(vga_state().dac[WHITE]));
  EXPECT_EQ(p.background, display_rgb(vga_state().dac[0]));
  // The same position from both ends means the word isn't repeated on a neighbouring row.
  EXPECT_EQ(all_text(grid).find("PRESS"), all_text(grid).rfind("PRESS")) << "once";
}

TEST(TerminalTexts, OnlyWhatStillStandsAndWhereEachTextCellHasACell) {
  struct Case {
    const char* what;
    int columns, rows;
    bool paint_over;
    bool shown;
  } cases[] = {
      {"as drawn", 100, 30, false, true},
      {"a picture drawn over it", 100, 30, true, false},
      {"a picture 39 cells across, narrower than the text", 39, 60, false, false},
      {"a picture 40 cells across", 40, 60, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine m;
    bios_set_video_mode(MODE_13H);
    write_text(5, 2, "HELLO", WHITE);
    if (c.paint_over) mem_write8(FarPtr{GRAPHICS_SEGMENT, 5 * 14 * GRAPHICS_WIDTH + 2 * 8 + 3}, 9);
    TerminalGrid grid = compose(c.columns, c.rows);
    EXPECT_EQ(all_text(grid).find("HELLO") != std::string::npos, c.shown) << all_text(grid);
    if (c.paint_over) {
      EXPECT_NE(all_text(grid).find("ELLO"), std::string::npos) << "the rest still stands";
    }
  }
}

TEST(TerminalTexts, AModeSetForgetsTheTexts) {
  TestMachine m;
  bios_set_video_mode(MODE_13H);
  write_text(1, 1, "GONE", WHITE);
  bios_set_video_mode(MODE_13H);
  // With the half blocks left out, only the blank cells beside the picture may remain.
  EXPECT_EQ(all_text(compose(100, 30)).find_first_not_of(' '), std::string::npos);
}

}  // namespace
