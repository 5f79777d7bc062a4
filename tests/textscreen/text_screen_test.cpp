/*
 * Tests the text-screen routines on a booted machine by reading back what they leave in text
 * memory, the VGA state and the DAC ports. The helpers count columns and rows from 1, as the
 * routines do, and turn them into byte offsets. The visible page fills bytes 0 to 3999 and the
 * save area the 4000 after it, so several tests compare memory beyond the page to catch stray
 * writes. The fade tests put a recorder on the DAC ports, and one times the fades on the simulated
 * clock.
 */
#include "common/textscreen/text_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/textscreen/screen_font.h"
#include "platform/bios/video_bios.h"
#include "platform/devices/vga.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "tests/support/test_machine.h"

namespace {

// A row is 80 cells of two bytes, the character first: column 1 of row 2 is at offset 160.
uint8_t char_at(int x, int y) {
  return mem_read8(FarPtr{TEXT_SEGMENT, static_cast<uint16_t>((y - 1) * 160 + (x - 1) * 2)});
}
// The attribute is the odd byte after its character.
uint8_t attr_at(int x, int y) {
  return mem_read8(FarPtr{TEXT_SEGMENT, static_cast<uint16_t>((y - 1) * 160 + (x - 1) * 2 + 1)});
}
std::string text_at(int x, int y, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>(char_at(x + i, y));
  return s;
}
std::vector<uint8_t> video_bytes(uint16_t offset, uint32_t count) {
  std::vector<uint8_t> bytes(count);
  mem_copy_out(bytes.data(), FarPtr{TEXT_SEGMENT, offset}, count);
  return bytes;
}
// A recognisable pattern over the visible page and the save area.
void fill_pattern(uint8_t seed) {
  // The pattern repeats every 256 bytes, and 4000 is no multiple of that: byte 4000 is 96 above
  // byte 0 (modulo 256). Page and save area therefore differ until one is copied over the other.
  for (uint16_t i = 0; i < 8000; ++i) {
    mem_write8(FarPtr{TEXT_SEGMENT, i}, static_cast<uint8_t>(i * 7 + seed));
  }
}

// GoogleTest makes a new fixture for each test, so each one starts on a freshly booted machine.
class TextScreen : public ::testing::Test {
 protected:
  TestMachine machine;
};

// The first column is 40 less half the length, rounded down: 9 letters start at 36, 10 at 35. The
// dots on both sides show that nothing more was written; for the empty text they are columns 39
// and 40.
TEST_F(TextScreen, PutTextCentresOnColumn40WhenXIsZero) {
  struct Case {
    const char* text;
    int first_column;
  };
  const Case cases[] = {{"ABCDEFGHI", 36}, {"ABCDEFGHIJ", 35}, {"A", 40}, {"", 40}};
  for (const auto& c : cases) {
    fill_rect(1, 10, 80, 10, '.', PLANE_CHARACTERS);
    put_text(0, 10, c.text, 0);
    const int length = static_cast<int>(std::strlen(c.text));
    EXPECT_EQ(text_at(c.first_column, 10, length), c.text) << c.text;
    EXPECT_EQ(char_at(c.first_column - 1, 10), '.') << c.text;
    EXPECT_EQ(char_at(c.first_column + length, 10), '.') << c.text;
  }
}

// Attribute 0 means "leave the colours alone"; another value is written to just the cells of the
// text, here columns 20 to 22.
TEST_F(TextScreen, PutTextAttributeZeroKeepsTheCellsAttributes) {
  fill_rect(1, 3, 80, 3, 0x27, PLANE_ATTRIBUTES);
  put_text(5, 3, "KEEP", 0);
  put_text(20, 3, "SET", 0x4F);
  EXPECT_EQ(text_at(5, 3, 4), "KEEP");
  for (int x = 5; x < 9; ++x) EXPECT_EQ(attr_at(x, 3), 0x27);
  for (int x = 20; x < 23; ++x) EXPECT_EQ(attr_at(x, 3), 0x4F);
  EXPECT_EQ(attr_at(23, 3), 0x27);
}

TEST_F(TextScreen, PutTextRunsOnIntoTheNextRowButNeverPastThePage) {
  // Columns 78 to 80 take ABC, and the next cell in memory is column 1 of row 5.
  put_text(78, 4, "ABCDE", 0);
  EXPECT_EQ(text_at(78, 4, 3), "ABC");
  EXPECT_EQ(text_at(1, 5, 2), "DE");

  fill_pattern(3);
  // Row 25 is the last of the page, so the five letters after ABC would land at offset 4000, in
  // the save area.
  const auto save_area = video_bytes(4000, 4000);
  put_text(78, 25, "ABCDEFGH", 0x1E);
  EXPECT_EQ(text_at(78, 25, 3), "ABC");
  EXPECT_EQ(video_bytes(4000, 4000), save_area);
}

TEST_F(TextScreen, FillRectWritesOnlyItsPlaneInsideTheRectangle) {
  fill_pattern(1);
  const auto before = video_bytes(0, 8000);
  fill_rect(3, 2, 5, 4, 0xAB, PLANE_ATTRIBUTES);
  auto after = video_bytes(0, 8000);
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      const size_t attr = static_cast<size_t>((y - 1) * 160 + (x - 1) * 2 + 1);
      // Both corners belong to the rectangle, so 3,2 to 5,4 covers nine cells.
      const bool inside = x >= 3 && x <= 5 && y >= 2 && y <= 4;
      EXPECT_EQ(after[attr], inside ? 0xAB : before[attr]) << x << "," << y;
      // The character byte next to each attribute must stay, inside the rectangle as well.
      EXPECT_EQ(after[attr - 1], before[attr - 1]) << x << "," << y;
    }
  }
}

TEST_F(TextScreen, EmptyOrOffPageRectanglesWriteNothing) {
  struct Case {
    int8_t x1, y1, x2, y2;
  };
  // Each rectangle is empty once cut to the page. Without the cut, row 26 would start at offset 25
  // * 160 = 4000, and column 0 of row 1 would lie two bytes before the page.
  const Case cases[] = {
      {10, 5, 9, 5},    // x2 = x1 - 1
      {10, 5, 10, 4},   // y2 = y1 - 1
      {1, 26, 80, 30},  // below the page, where the save area lies
      {1, -5, 80, 0},   // above it
      {-20, 1, 0, 1},   // left of column 1 on row 1
  };
  fill_pattern(9);
  const auto before = video_bytes(0, 8000);
  for (const auto& c : cases) {
    fill_rect(c.x1, c.y1, c.x2, c.y2, 0xEE, PLANE_CHARACTERS);
    fill_rect(c.x1, c.y1, c.x2, c.y2, 0xEE, PLANE_ATTRIBUTES);
    // The coordinates are widened to int because an int8_t would be printed as a character.
    EXPECT_EQ(video_bytes(0, 8000), before) << int{c.x1} << "," << int{c.y1};
  }
}

TEST_F(TextScreen, DrawWindowShadowsRightAndBelowAndKeepsItsText) {
  fill_rect(1, 1, 80, 25, 'x', PLANE_CHARACTERS);
  fill_rect(1, 1, 80, 25, 0x17, PLANE_ATTRIBUTES);
  // The window covers columns 8 to 72 of rows 1 to 3, which leaves its shadow to column 73 and row
  // 4.
  draw_window(8, 1, 72, 3, 0x70);

  for (int y = 1; y <= 3; ++y) {
    for (int x = 8; x <= 72; ++x) {
      EXPECT_EQ(attr_at(x, y), 0x70) << x << "," << y;
      EXPECT_EQ(char_at(x, y), 'x') << x << "," << y;
    }
  }
  // In the PC character set 0xDC is the lower half block, 0xDB the full block and 0xDF the upper
  // half block, so the shadow begins halfway down row 1 and ends halfway down row 4.
  EXPECT_EQ(char_at(73, 1), 0xDC);
  EXPECT_EQ(char_at(73, 2), 0xDB);
  EXPECT_EQ(char_at(73, 3), 0xDB);
  for (int x = 9; x <= 73; ++x) {
    EXPECT_EQ(char_at(x, 4), 0xDF) << x;
    // 0x15 has the same background, 1, as the 0x17 around it; only the foreground differs.
    EXPECT_EQ(attr_at(x, 4), 0x15) << x;
  }
  for (int y = 1; y <= 4; ++y) EXPECT_EQ(attr_at(73, y), 0x15) << y;
  // The shadow starts half a cell down and one cell right: nothing else moves.
  EXPECT_EQ(char_at(8, 4), 'x');
  EXPECT_EQ(attr_at(8, 4), 0x17);
  EXPECT_EQ(char_at(74, 2), 'x');
  EXPECT_EQ(attr_at(74, 2), 0x17);
  EXPECT_EQ(char_at(9, 5), 'x');
}

// The corner cells belong to a horizontal and a vertical line at once, so they show corner
// characters only if those are written after the lines. The codes are the single-line characters
// of the PC set.
TEST_F(TextScreen, DrawBoxPutsLinesThenCorners) {
  fill_rect(1, 1, 80, 25, ' ', PLANE_CHARACTERS);
  fill_rect(1, 1, 80, 25, 0x17, PLANE_ATTRIBUTES);
  draw_box(6, 5, 74, 16);
  EXPECT_EQ(char_at(6, 5), 0xDA);
  EXPECT_EQ(char_at(74, 5), 0xBF);
  EXPECT_EQ(char_at(6, 16), 0xC0);
  EXPECT_EQ(char_at(74, 16), 0xD9);
  EXPECT_EQ(char_at(40, 5), 0xC4);
  EXPECT_EQ(char_at(40, 16), 0xC4);
  EXPECT_EQ(char_at(6, 10), 0xB3);
  EXPECT_EQ(char_at(74, 10), 0xB3);
  EXPECT_EQ(char_at(40, 10), ' ');
  EXPECT_EQ(attr_at(6, 5), 0x17);  // characters only
}

TEST_F(TextScreen, SaveDrawRestoreGivesBackThePage) {
  fill_pattern(5);
  // Only the page is kept for comparison, since save_screen overwrites the area behind it.
  const auto page = video_bytes(0, 4000);
  save_screen();
  draw_window(1, 5, 75, 17, 0x17);
  put_text(0, 10, "A DIALOG", 0x4F);
  clear_screen();
  // Without this check the test would also pass if the drawing had changed nothing.
  ASSERT_NE(video_bytes(0, 4000), page);
  restore_screen();
  EXPECT_EQ(video_bytes(0, 4000), page);
  EXPECT_EQ(video_bytes(4000, 4000), page);  // one level, kept behind the page
}

TEST_F(TextScreen, ClearScreenBlanksCharactersOnly) {
  fill_pattern(2);
  const auto before = video_bytes(0, 4000);
  clear_screen();
  const auto after = video_bytes(0, 4000);
  // Even offsets hold characters, odd ones attributes.
  for (size_t i = 0; i < 4000; i += 2) {
    EXPECT_EQ(after[i], ' ');
    EXPECT_EQ(after[i + 1], before[i + 1]);
  }
}

TEST_F(TextScreen, CursorShapes) {
  set_cursor_shape(0);
  EXPECT_EQ(vga_state().cursor_start, 0x20);
  EXPECT_EQ(vga_state().cursor_end, 0);
  set_cursor_shape(1);
  EXPECT_EQ(vga_state().cursor_start, 6);
  EXPECT_EQ(vga_state().cursor_end, 7);
  set_border_colour(1);
  EXPECT_EQ(vga_state().overscan, 1);
}

// The text font is compared directly in the VGA state, while the graphics font is reached through
// a far pointer and has to be copied out of the machine's memory first.
TEST_F(TextScreen, ScreenFontGoesToTheTextFontAndTheGraphicsTable) {
  load_screen_font(FontTarget::TEXT);
  EXPECT_EQ(std::memcmp(vga_state().text_font, SCREEN_FONT, sizeof SCREEN_FONT), 0);

  load_screen_font(FontTarget::GRAPHICS);
  const FarPtr table = vga_state().graphics_font;
  // Stops the test here, as the copy below needs a real address.
  ASSERT_FALSE(table.is_null());
  EXPECT_EQ(vga_state().graphics_font_height, SCREEN_FONT_HEIGHT);
  std::vector<uint8_t> stored(sizeof SCREEN_FONT);
  mem_copy_out(stored.data(), table, static_cast<uint32_t>(stored.size()));
  EXPECT_EQ(std::memcmp(stored.data(), SCREEN_FONT, sizeof SCREEN_FONT), 0);

  // The table is copied once, not once per animation.
  load_screen_font(FontTarget::GRAPHICS);
  EXPECT_EQ(vga_state().graphics_font, table);
}

TEST_F(TextScreen, RestoreTextModeClearsTheFrameBuffer) {
  bios_set_video_mode(0x13);
  // Filled after the mode is set, so zeros found later come from restore_text_mode. 64000 bytes
  // are the 320 x 200 pixels of mode 13h.
  mem_fill(FarPtr{GRAPHICS_SEGMENT, 0}, 0x55, 64000);
  restore_text_mode();
  EXPECT_EQ(bios_get_video_mode(), 0x03);
  std::vector<uint8_t> frame(64000);
  mem_copy_out(frame.data(), FarPtr{GRAPHICS_SEGMENT, 0}, 64000);
  EXPECT_EQ(frame, std::vector<uint8_t>(64000, 0));
}

TEST_F(TextScreen, ApplyTextPaletteUsesTheTextColourRegisters) {
  TextPalette palette{};
  for (int k = 0; k < 16; ++k) {
    // Red, green and blue get different values, so swapped components would show. The largest is
    // 55, which keeps them apart from the 63 put in the DAC beforehand.
    palette.colour[k] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k + 20),
                         static_cast<uint8_t>(k + 40)};
  }
  VgaState& vga = vga_state();
  for (auto& c : vga.dac) c = {63, 63, 63};
  apply_text_palette(palette);

  // Text colours reach the DAC through the VGA's standard attribute mapping: colour 6 uses
  // register 20, and colours 8 to 15 use 56 to 63.
  const int registers[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  bool written[256] = {};
  for (int k = 0; k < 16; ++k) {
    const DacColour& c = vga.dac[registers[k]];
    EXPECT_EQ(c.r, k) << "colour " << k;
    EXPECT_EQ(c.g, k + 20) << "colour " << k;
    EXPECT_EQ(c.b, k + 40) << "colour " << k;
    written[registers[k]] = true;
  }
  // The other 240 registers must still hold the 63 they were filled with.
  for (int r = 0; r < 256; ++r) {
    if (!written[r]) {
      EXPECT_EQ(vga.dac[r].r, 63) << "register " << r;
    }
  }
  // Interrupts must be on again once the palette is written.
  EXPECT_TRUE(cpu_interrupts_enabled());
}

// Records what reaches the DAC ports, one palette per index write of 0.
struct DacRecorder {
  std::vector<std::vector<uint8_t>> palettes;  // per application: register, r, g, b ...
  static void write(void* self, uint16_t port, uint8_t value) {
    auto* r = static_cast<DacRecorder*>(self);
    // The port is tested too, because a 0 on the data port is just a dark component. Index bytes
    // are stored along with the data, so each colour takes four bytes and a palette of 16 takes
    // 64.
    if (port == VGA_DAC_WRITE_INDEX_PORT && value == 0) r->palettes.emplace_back();
    if (!r->palettes.empty()) r->palettes.back().push_back(value);
  }
  static uint8_t read(void*, uint16_t) { return 0; }
  // Both ports share this recorder, which keeps index and data writes in the order they came.
  // Claim them before the fade starts.
  void claim() {
    port_claim(VGA_DAC_WRITE_INDEX_PORT, PortHandlers{this, read, write});
    port_claim(VGA_DAC_DATA_PORT, PortHandlers{this, read, write});
  }
  // Component `part` of colour 1 (the second group of four bytes) in application i.
  uint8_t colour1(size_t i, int part) const { return palettes[i][4 + 1 + part]; }
};

// Application i (from 0) shows component - 44 + 2 * (i + 1), held between 0 and the component. Red
// 10 stays at 0 up to i = 16 and then rises 2, 4, 6, 8, 10; green 63 starts at 21 and arrives at i
// = 21. The 23rd application repeats the full palette.
TEST_F(TextScreen, FadeInRisesByTwoFromComponentMinus44) {
  text_palette = DEFAULT_TEXT_PALETTE;
  text_palette.colour[1] = {10, 63, 0};
  DacRecorder dac;
  dac.claim();
  fade_text_palette(FadeDirection::IN);

  ASSERT_EQ(dac.palettes.size(), 23u);
  for (const auto& p : dac.palettes) ASSERT_EQ(p.size(), 64u);
  for (size_t i = 0; i < 17; ++i) EXPECT_EQ(dac.colour1(i, 0), 0) << i;
  const uint8_t rising[] = {2, 4, 6, 8, 10, 10};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(dac.colour1(17 + i, 0), rising[i]) << i;
  for (size_t i = 0; i < 23; ++i) {
    const int expected_green = i < 22 ? 19 + 2 * static_cast<int>(i + 1) : 63;
    EXPECT_EQ(dac.colour1(i, 1), expected_green) << i;
    EXPECT_EQ(dac.colour1(i, 2), 0) << i;
  }
}

// Each of the 32 applications takes 2 off a component as long as it is at least 2. So 63 is 3 at i
// = 29 and 1 at i = 30, where it stays, while 44 reaches 0.
TEST_F(TextScreen, FadeOutEndsEvenComponentsAtZeroAndOddAtOne) {
  text_palette.colour[1] = {45, 44, 63};
  text_palette.colour[1 + 1] = {1, 2, 0};
  DacRecorder dac;
  dac.claim();
  // Taken after the test's own changes and before the fade, to show that the fade leaves the
  // global palette alone.
  const TextPalette before = text_palette;
  fade_text_palette(FadeDirection::OUT);

  ASSERT_EQ(dac.palettes.size(), 32u);
  EXPECT_EQ(dac.colour1(0, 0), 43);
  EXPECT_EQ(dac.colour1(31, 0), 1);
  EXPECT_EQ(dac.colour1(31, 1), 0);
  EXPECT_EQ(dac.colour1(29, 2), 3);
  EXPECT_EQ(dac.colour1(30, 2), 1);
  EXPECT_EQ(dac.colour1(31, 2), 1);
  // Colour 2 is the third group of four bytes: its register number is at 8 and its components at 9
  // to 11.
  const std::vector<uint8_t>& last = dac.palettes.back();
  EXPECT_EQ(last[9], 1);                                             // colour 2 red
  EXPECT_EQ(last[10], 0);                                            // colour 2 green
  EXPECT_EQ(last[11], 0);                                            // colour 2 blue
  EXPECT_EQ(std::memcmp(&text_palette, &before, sizeof before), 0);  // works on a copy
}

// The frame counts are the numbers of palettes the two tests above expect, one per retrace at 70
// Hz. Time is the machine's simulated clock, so the host's load does not matter.
TEST_F(TextScreen, FadesLastOneRetraceFrameAPalette) {
  const double frame_ns = static_cast<double>(NS_PER_S) / 70.0;
  struct Case {
    FadeDirection direction;
    double frames;
  };
  const Case cases[] = {{FadeDirection::OUT, 32}, {FadeDirection::IN, 23}};
  for (const auto& c : cases) {
    apply_text_palette(text_palette);  // start just after a retrace began
    const Nanos start = clock_now();
    fade_text_palette(c.direction);
    const double frames = static_cast<double>(clock_now() - start) / frame_ns;
    // A twentieth of a frame allows for the small offset of the start from the retrace, but not
    // for a missed or extra frame.
    EXPECT_NEAR(frames, c.frames, 0.05);
  }
}

TEST_F(TextScreen, DefaultPaletteIsSetWithoutTouchingTheDac) {
  // Starts from the other palette, so that the comparison below shows a real change.
  text_palette = STANDARD_TEXT_PALETTE;
  const DacColour before = vga_state().dac[1];
  set_default_text_palette();
  EXPECT_EQ(std::memcmp(&text_palette, &DEFAULT_TEXT_PALETTE, sizeof text_palette), 0);
  // Colour 1 uses DAC register 1, which would change if the palette were also applied.
  EXPECT_EQ(vga_state().dac[1].b, before.b);
  EXPECT_EQ(DEFAULT_TEXT_PALETTE.colour[1].green, 22);
  EXPECT_EQ(STANDARD_TEXT_PALETTE.colour[6].green, 21);
}

}  // namespace
