/*
 * Renders the VGA state into a frame of 0xRRGGBB pixels and checks single pixels in text mode and
 * mode 13h. The tests set colour registers, cells or graphics memory first and then call
 * vga_render, which has to be called again after a change before the frame shows it. Expected
 * colours are the six-bit register values widened to eight bits.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/bios/video_bios.h"
#include "platform/devices/vga.h"
#include "platform/machine/memory.h"
#include "tests/support/test_machine.h"

namespace {

void put_cell(int row, int column, uint8_t character, uint8_t attribute) {
  uint16_t offset = static_cast<uint16_t>((row * 80 + column) * 2);
  mem_write8(FarPtr{TEXT_SEGMENT, offset}, character);
  mem_write8(FarPtr{TEXT_SEGMENT, static_cast<uint16_t>(offset + 1)}, attribute);
}

uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
}

TEST(Render, SixBitValuesWidenAsTheMonitorShowsThem) {
  // The pairs agree with (v << 2) | (v >> 4): 16 gives 64 + 1 = 65, and 63 gives 252 + 3 = 255.
  // Plain shifting would stop at 252.
  const uint8_t cases[][2] = {{0, 0}, {1, 4}, {15, 60}, {16, 65}, {32, 130}, {62, 251}, {63, 255}};
  for (const auto& c : cases) EXPECT_EQ(dac_to_8bit(c[0]), c[1]) << int(c[0]);
}

TEST(Render, TextColoursGoThroughTheirDacRegisters) {
  TestMachine machine;
  auto frame = std::make_unique<VgaFrame>();
  // Colour 6 must show register 20 and colour 14 register 62, not 6 or 14.
  bios_set_dac_register(6, 63, 0, 0);
  bios_set_dac_register(20, 0, 63, 0);
  bios_set_dac_register(14, 63, 0, 0);
  bios_set_dac_register(62, 1, 2, 3);
  bios_set_dac_register(1, 0, 0, 32);
  // Attribute 0x16 is foreground 6 on background 1, so the block shows register 20. In 0xE1 the
  // background is 14, so the space shows register 62, whose 1, 2, 3 widen to 4, 8, 12.
  put_cell(0, 0, 0xDB, 0x16);  // full block: all foreground
  put_cell(0, 1, ' ', 0xE1);   // bit 7 is a bright background
  bios_set_cursor_shape(0x20, 0);
  vga_render(*frame);
  ASSERT_EQ(frame->width, 640);
  ASSERT_EQ(frame->height, 350);
  EXPECT_EQ(frame->pixels[0], rgb(0, 255, 0));
  EXPECT_EQ(frame->pixels[13 * 640 + 7], rgb(0, 255, 0));
  EXPECT_EQ(frame->pixels[8], rgb(4, 8, 12));
}

TEST(Render, CursorOnlyWhenShown) {
  TestMachine machine;
  auto frame = std::make_unique<VgaFrame>();
  put_cell(3, 10, ' ', 0x1F);
  bios_set_cursor_position(3, 10);
  bios_set_cursor_shape(12, 13);
  // Attribute 0x1F is colour 15 on colour 1. Colour 15 goes through register 63 and colour 1
  // through register 1.
  const DacColour white = vga_state().dac[63], blue = vga_state().dac[1];
  // Picks a pixel inside the cell at row 3, column 10, on glyph line y. It reads the frame anew at
  // each call, so it follows every render.
  auto at = [&](int y) { return frame->pixels[(3 * 14 + y) * 640 + 10 * 8 + 4]; };
  vga_render(*frame);
  EXPECT_EQ(at(12), rgb(dac_to_8bit(white.r), dac_to_8bit(white.g), dac_to_8bit(white.b)));
  EXPECT_EQ(at(11), rgb(dac_to_8bit(blue.r), dac_to_8bit(blue.g), dac_to_8bit(blue.b)));
  // The second argument leaves the cursor out of the frame although its shape would show it.
  vga_render(*frame, false);
  EXPECT_EQ(at(12), at(11));
  bios_set_cursor_shape(0x20, 0);
  vga_render(*frame);
  EXPECT_EQ(at(12), at(11));
}

TEST(Render, Mode13hPixelsThroughTheDac) {
  TestMachine machine;
  bios_set_video_mode(0x13);
  bios_set_dac_register(200, 10, 20, 30);
  // This is the last visible pixel, at offset 63999, which checks the far end of both the memory
  // and the frame.
  mem_write8(FarPtr{GRAPHICS_SEGMENT, 199 * 320 + 319}, 200);
  auto frame = std::make_unique<VgaFrame>();
  vga_render(*frame);
  ASSERT_EQ(frame->width, 320);
  ASSERT_EQ(frame->height, 200);
  EXPECT_EQ(frame->pixels[199 * 320 + 319], rgb(40, 81, 121));
  EXPECT_EQ(frame->pixels[0], rgb(0, 0, 0));
}

}  // namespace
