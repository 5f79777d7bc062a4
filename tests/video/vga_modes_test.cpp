#include <gtest/gtest.h>

#include <cstring>

#include "common/textscreen/text_screen.h"
#include "platform/bios/video_bios.h"
#include "platform/devices/default_font.h"
#include "platform/devices/vga.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "tests/support/test_machine.h"

namespace {

void scribble_everywhere() {
  mem_fill(FarPtr{TEXT_SEGMENT, 0}, 0x5A, TEXT_MEMORY_BYTES);
  mem_fill(FarPtr{GRAPHICS_SEGMENT, 0}, 0xA5, GRAPHICS_MEMORY_BYTES);
  for (uint8_t i = 0; i < 255; ++i) bios_set_dac_register(i, 33, 33, 33);
  bios_set_cursor_position(12, 40);
  bios_set_cursor_shape(0x20, 0);
  bios_set_overscan(4);
}

bool memory_is(uint16_t segment, uint32_t bytes, uint16_t word) {
  for (uint32_t i = 0; i < bytes; i += 2) {
    if (mem_read16(FarPtr{segment, static_cast<uint16_t>(i)}) != word) return false;
  }
  return true;
}

bool same(DacColour c, uint8_t r, uint8_t g, uint8_t b) { return c.r == r && c.g == g && c.b == b; }

TEST(VgaModes, Mode13hClearsTheFrameBufferAndLoadsThe256ColourTable) {
  TestMachine machine;
  scribble_everywhere();
  bios_set_video_mode(0x13);
  const VgaState& s = vga_state();
  EXPECT_EQ(s.mode, VideoMode::GRAPHICS_320X200);
  EXPECT_EQ(bios_get_video_mode(), 0x13);
  EXPECT_TRUE(memory_is(GRAPHICS_SEGMENT, GRAPHICS_MEMORY_BYTES, 0x0000));
  // The first sixteen are the text colours in colour order.
  for (int k = 0; k < 16; ++k) {
    const TextColour& t = STANDARD_TEXT_PALETTE.colour[k];
    EXPECT_TRUE(same(s.dac[k], t.red, t.green, t.blue)) << "colour " << k;
  }
  EXPECT_TRUE(same(s.dac[16], 0, 0, 0));
  EXPECT_TRUE(same(s.dac[31], 63, 63, 63));
  for (int i = 17; i < 32; ++i) {
    EXPECT_GT(s.dac[i].r, s.dac[i - 1].r) << "grey ramp rises at " << i;
    EXPECT_TRUE(s.dac[i].r == s.dac[i].g && s.dac[i].g == s.dac[i].b);
  }
  // Hue circles: blue, magenta, red, yellow, green, cyan at full strength,
  // then the same hues at lower intensities.
  EXPECT_TRUE(same(s.dac[32], 0, 0, 63));
  EXPECT_TRUE(same(s.dac[36], 63, 0, 63));
  EXPECT_TRUE(same(s.dac[40], 63, 0, 0));
  EXPECT_TRUE(same(s.dac[44], 63, 63, 0));
  EXPECT_TRUE(same(s.dac[48], 0, 63, 0));
  EXPECT_TRUE(same(s.dac[52], 0, 63, 63));
  EXPECT_TRUE(same(s.dac[104], 0, 0, 28));
  EXPECT_TRUE(same(s.dac[176], 0, 0, 16));
  EXPECT_TRUE(same(s.dac[247], 11, 12, 16));
  for (int i = 248; i < 256; ++i) EXPECT_TRUE(same(s.dac[i], 0, 0, 0)) << i;
  EXPECT_EQ(s.cursor_row, 0);
  EXPECT_EQ(s.cursor_column, 0);
  EXPECT_EQ(s.overscan, 0);
}

TEST(VgaModes, Mode3ClearsTextMemoryLoadsTextColoursAndTheDefaultFont) {
  TestMachine machine;
  bios_set_video_mode(0x13);
  scribble_everywhere();
  static uint8_t odd_glyph[14] = {0xFF, 0x81, 0x81, 0xFF};
  FarPtr table = heap_alloc(14);
  mem_copy_in(table, odd_glyph, 14);
  bios_load_text_font(table, 1, 'A', 14, 0);
  ASSERT_NE(std::memcmp(vga_state().text_font['A'], DEFAULT_FONT['A'], 14), 0);

  bios_set_video_mode(0x03);
  const VgaState& s = vga_state();
  EXPECT_EQ(s.mode, VideoMode::TEXT_80X25);
  EXPECT_TRUE(memory_is(TEXT_SEGMENT, TEXT_MEMORY_BYTES, 0x0720));
  for (uint8_t k = 0; k < 16; ++k) {
    const TextColour& t = STANDARD_TEXT_PALETTE.colour[k];
    EXPECT_TRUE(same(s.dac[vga_text_colour_register(k)], t.red, t.green, t.blue))
        << "colour " << int(k);
  }
  EXPECT_EQ(std::memcmp(s.text_font, DEFAULT_FONT, sizeof s.text_font), 0);
  EXPECT_EQ(s.cursor_start, 6);
  EXPECT_EQ(s.cursor_end, 7);
  EXPECT_EQ(s.cursor_row, 0);
}

TEST(VgaModes, ModeWithBit7KeepsMemoryAndOtherModesAreRefused) {
  TestMachine machine;
  mem_write16(FarPtr{TEXT_SEGMENT, 0}, 0x1E41);
  bios_set_video_mode(0x83);
  EXPECT_EQ(mem_read16(FarPtr{TEXT_SEGMENT, 0}), 0x1E41);
  bios_set_video_mode(0x12);
  EXPECT_EQ(vga_state().mode, VideoMode::TEXT_80X25);
  EXPECT_EQ(mem_read16(FarPtr{TEXT_SEGMENT, 0}), 0x1E41);
}

TEST(VgaModes, TextColourMapping) {
  const uint8_t expected[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (uint8_t k = 0; k < 16; ++k) EXPECT_EQ(vga_text_colour_register(k), expected[k]);
}

}  // namespace
