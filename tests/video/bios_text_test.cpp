/*
 * Exercises the BIOS text services in mode 13h, where characters are drawn as pixels, and in mode
 * 3, where they are character and attribute pairs in text memory. The graphics tests install a
 * generated font table, write characters and compare pixels with the glyph rows; the text tests
 * compare cells. Set the mode before the font and cursor, as the tests do, since the later calls
 * depend on the state it leaves.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/bios/video_bios.h"
#include "platform/devices/default_font.h"
#include "platform/devices/vga.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "tests/support/test_machine.h"

namespace {

// Mode 13h memory is linear with one byte a pixel, so visible offsets run from 0 to 63999 and fit
// in 16 bits.
uint8_t pixel(int x, int y) {
  return mem_read8(FarPtr{GRAPHICS_SEGMENT, static_cast<uint16_t>(y * GRAPHICS_WIDTH + x)});
}
// A cell is two bytes, the character at the even offset and the attribute after it: cell (3, 78)
// starts at (3 * 80 + 78) * 2 = 636.
uint8_t cell_char(int row, int column) {
  return mem_read8(FarPtr{TEXT_SEGMENT, static_cast<uint16_t>((row * 80 + column) * 2)});
}
uint8_t cell_attr(int row, int column) {
  return mem_read8(FarPtr{TEXT_SEGMENT, static_cast<uint16_t>((row * 80 + column) * 2 + 1)});
}

// A graphics table in machine memory whose glyph n has row y = n ^ (y * 17).
FarPtr make_table() {
  FarPtr table = heap_alloc(256 * 14);
  for (uint32_t n = 0; n < 256; ++n) {
    for (uint32_t y = 0; y < 14; ++y) {
      // The rows differ within a glyph and between glyphs, so a wrong glyph index or row offset
      // shows up. For 'G' (0x47), row 2 is 0x47 ^ 0x22 = 0x65.
      mem_write8(far_add(table, n * 14 + y), static_cast<uint8_t>(n ^ (y * 17)));
    }
  }
  return table;
}

// Every pixel of the cell at (column, row) against glyph rows and colours.
void expect_cell(int column, int row, const uint8_t* glyph, uint8_t colour) {
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Bit 7 is the leftmost pixel. A clear bit must give colour 0, not whatever the cell held
      // before.
      uint8_t want = (glyph[y] & (0x80 >> x)) ? colour : 0;
      ASSERT_EQ(pixel(column * 8 + x, row * 14 + y), want) << "x " << x << " y " << y;
    }
  }
}

TEST(GraphicsText, CharacterDrawsTheInstalledTableGlyphInItsCell) {
  TestMachine machine;
  bios_set_video_mode(0x13);
  // A nonzero fill proves two things at once: the cell's background gets painted, and pixels
  // outside the cell do not.
  mem_fill(FarPtr{GRAPHICS_SEGMENT, 0}, 0x55, 64000);
  FarPtr table = make_table();
  bios_set_graphics_font(table, 2, 14);
  bios_set_cursor_position(2, 3);
  bios_write_char('G', 9, 1);
  uint8_t glyph[14];
  mem_copy_out(glyph, far_add(table, 'G' * 14), 14);
  expect_cell(3, 2, glyph, 9);
  // Neighbours untouched; the cursor does not move.
  EXPECT_EQ(pixel(23, 28), 0x55);
  // The cell at column 3, row 2 covers x 24 to 31 and y 28 to 41, so the four probes lie just
  // outside its four sides.
  EXPECT_EQ(pixel(32, 28), 0x55);
  EXPECT_EQ(pixel(24, 27), 0x55);
  EXPECT_EQ(pixel(24, 42), 0x55);
  EXPECT_EQ(vga_state().cursor_column, 3);
}

TEST(GraphicsText, TheBiosReadsTheTableWhenDrawingNotWhenInstalled) {
  TestMachine machine;
  bios_set_video_mode(0x13);
  FarPtr table = make_table();
  bios_set_graphics_font(table, 2, 14);
  // Changing the glyph after the install tells a stored pointer from a copied font: a copy would
  // still draw the old rows.
  mem_fill(far_add(table, 'x' * 14), 0xFF, 14);
  bios_set_cursor_position(0, 0);
  bios_write_char_attr('x', 200, 1);
  const uint8_t solid[14] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  expect_cell(0, 0, solid, 200);
}

TEST(GraphicsText, BeforeAnyTableTheDefaultFontDraws) {
  TestMachine machine;
  bios_set_video_mode(0x13);
  bios_set_cursor_position(5, 39);
  bios_write_char('#', 15, 1);
  // With no table installed, the expected rows come straight from DEFAULT_FONT, here in the last
  // column of the 40-column grid.
  expect_cell(39, 5, DEFAULT_FONT['#'], 15);
}

TEST(GraphicsText, CellsBelowTheScreenAreCutAtRow200) {
  TestMachine machine;
  bios_set_video_mode(0x13);
  bios_set_graphics_font(make_table(), 2, 14);
  // These 1536 bytes lie between the last visible pixel and the end of the 64 KB segment, where
  // uncut glyph rows from 200 on would land.
  mem_fill(FarPtr{GRAPHICS_SEGMENT, 64000}, 0x77, 1536);
  bios_set_cursor_position(14, 0);  // pixel rows 196-209
  bios_write_char(0xFF, 4, 3);
  // Text row 24 would start at pixel row 336, wholly below the screen, so the teletype path has to
  // be cut as well.
  bios_set_cursor_position(24, 0);
  bios_teletype('Q', 4);
  EXPECT_EQ(pixel(0, 196), 4);  // row 0 of glyph 0xFF is 0xFF
  for (uint32_t i = 64000; i < 65536; ++i) {
    ASSERT_EQ(mem_read8(FarPtr{GRAPHICS_SEGMENT, static_cast<uint16_t>(i)}), 0x77) << i;
  }
}

TEST(GraphicsText, TeletypeAdvancesOnTheFortyColumnGrid) {
  TestMachine machine;
  bios_set_video_mode(0x13);
  bios_set_graphics_font(make_table(), 2, 14);
  bios_set_cursor_position(7, 38);
  // The first character goes to column 38 and the second to column 39. Filling the last column
  // moves the cursor to row 8, column 0.
  bios_teletype('a', 12);
  bios_teletype('b', 12);
  uint8_t row = 0, column = 0;
  bios_get_cursor_position(row, column);
  EXPECT_EQ(row, 8);
  EXPECT_EQ(column, 0);
  uint8_t glyph[14];
  // The expected rows are computed from the formula in make_table rather than read back from
  // machine memory.
  for (int y = 0; y < 14; ++y) glyph[y] = static_cast<uint8_t>('b' ^ (y * 17));
  expect_cell(39, 7, glyph, 12);
}

TEST(TextModeBios, WriteCharacterWithAndWithoutAttribute) {
  TestMachine machine;
  bios_set_video_mode(0x03);
  bios_set_cursor_position(3, 78);
  // Four copies from column 78 fill (3, 78), (3, 79), (4, 0) and (4, 1), so (4, 2) is the first
  // cell that must stay blank.
  bios_write_char_attr(0xB3, 0x4F, 4);  // runs on into the next row
  EXPECT_EQ(cell_char(3, 78), 0xB3);
  EXPECT_EQ(cell_attr(3, 79), 0x4F);
  EXPECT_EQ(cell_char(4, 1), 0xB3);
  EXPECT_EQ(cell_attr(4, 1), 0x4F);
  EXPECT_EQ(cell_char(4, 2), ' ');
  // The cursor has not moved, so this overwrites the first of the four cells. The colour argument
  // has no effect in text mode.
  bios_write_char('k', 0x12, 1);
  EXPECT_EQ(cell_char(3, 78), 'k');
  EXPECT_EQ(cell_attr(3, 78), 0x4F) << "0Ah leaves the attribute";
  EXPECT_EQ(vga_state().cursor_row, 3);
  EXPECT_EQ(vga_state().cursor_column, 78);
}

TEST(TextModeBios, TeletypeControlsWrapAndScroll) {
  TestMachine machine;
  bios_set_video_mode(0x03);
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      // Each row gets its own letter, 'A' for row 0 to 'Y' for row 24, so a scroll can be read
      // from which letter stands where.
      mem_write8(FarPtr{TEXT_SEGMENT, static_cast<uint16_t>((row * 80 + column) * 2)},
                 static_cast<uint8_t>('A' + row));
      mem_write8(FarPtr{TEXT_SEGMENT, static_cast<uint16_t>((row * 80 + column) * 2 + 1)}, 0x1E);
    }
  }
  uint8_t row = 0, column = 0;
  bios_set_cursor_position(0, 0);
  bios_teletype(0x08, 7);  // backspace at column 0 stays
  bios_get_cursor_position(row, column);
  EXPECT_EQ(column, 0);
  bios_set_cursor_position(10, 79);
  bios_teletype('z', 7);  // last column: wraps
  bios_get_cursor_position(row, column);
  EXPECT_EQ(row, 11);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(cell_char(10, 79), 'z');
  EXPECT_EQ(cell_attr(10, 79), 0x1E) << "teletype keeps the cell's attribute";
  bios_set_cursor_position(24, 5);
  bios_teletype('\r', 7);
  bios_teletype('\n', 7);  // bottom row: the screen scrolls
  bios_get_cursor_position(row, column);
  EXPECT_EQ(row, 24);
  EXPECT_EQ(column, 0);
  // One scroll moves every row up by one: row 0 shows the old row 1, and row 23 the old row 24.
  // The new bottom row is blank but takes on the attribute already on screen.
  EXPECT_EQ(cell_char(0, 0), 'B');
  EXPECT_EQ(cell_char(23, 40), 'Y');
  EXPECT_EQ(cell_char(24, 40), ' ');
  EXPECT_EQ(cell_attr(24, 40), 0x1E);
}

TEST(TextModeBios, ScrollWindowUpMovesOnlyTheWindow) {
  TestMachine machine;
  bios_set_video_mode(0x03);
  for (int row = 0; row < 25; ++row) {
    mem_write8(FarPtr{TEXT_SEGMENT, static_cast<uint16_t>(row * 160)},
               static_cast<uint8_t>('a' + row));
  }
  // The window is rows 6 to 24 over the full width. Row 6 ('g') is lost, row 7 ('h') moves into
  // its place, and the freed bottom row gets attribute 0x17.
  bios_scroll_up(1, 0x17, 6, 0, 24, 79);  // delete row 7 (1-based) of the list
  EXPECT_EQ(cell_char(5, 0), 'f');
  EXPECT_EQ(cell_char(6, 0), 'h');
  EXPECT_EQ(cell_char(23, 0), 'y');
  EXPECT_EQ(cell_char(24, 0), ' ');
  EXPECT_EQ(cell_attr(24, 0), 0x17);
  bios_set_cursor_position(6, 0);
  uint8_t c = 0, a = 0;
  bios_read_char_attr(c, a);
  EXPECT_EQ(c, 'h');
  // The attribute moves with its character, so the row keeps 0x07 from the mode set rather than
  // the fill attribute.
  EXPECT_EQ(a, 0x07);
}

TEST(TextModeBios, UserFontGoesIntoFontMemory) {
  TestMachine machine;
  FarPtr table = make_table();
  bios_load_text_font(table, 3, 0x41, 14, 0);
  for (int n = 0; n < 3; ++n) {
    for (int y = 0; y < 14; ++y) {
      EXPECT_EQ(vga_state().text_font[0x41 + n][y], static_cast<uint8_t>(n ^ (y * 17)));
    }
  }
  // Only codes 0x41 to 0x43 were loaded; 0x44 is the first one after them and must keep its
  // default glyph.
  EXPECT_EQ(std::memcmp(vga_state().text_font[0x44], DEFAULT_FONT[0x44], 14), 0);
  bios_load_text_font(table, 256, 0, 14, 1);  // another block: not shown
  EXPECT_EQ(std::memcmp(vga_state().text_font[0x44], DEFAULT_FONT[0x44], 14), 0);
}

}  // namespace
