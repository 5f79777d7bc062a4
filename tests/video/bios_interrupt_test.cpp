/*
 * Checks that the video interrupt takes its service number and operands from the right registers
 * and writes results back into the same struct. Both tests load registers, call
 * bios_video_interrupt and compare the returned registers, VGA state or text memory. Steps within
 * a test build on one another, because the cursor, mode and fonts persist between calls.
 */
#include <gtest/gtest.h>

#include "platform/bios/video_bios.h"
#include "platform/devices/vga.h"
#include "platform/machine/cpu.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "tests/support/test_machine.h"

namespace {

CpuRegs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  CpuRegs regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  bios_video_interrupt(regs);
  return regs;
}

TEST(VideoInterrupt, RegistersReachTheServices) {
  TestMachine machine;
  call(0x0200, 0, 0, 0x0507);  // row in DH, column in DL
  call(0x0100, 0, 0x0B0C);
  CpuRegs where = call(0x0300);
  EXPECT_EQ(where.dx, 0x0507);
  EXPECT_EQ(where.cx, 0x0B0C);

  call(0x1010, 33, 0x0203, 0x0100);  // red in DH, green in CH, blue in CL
  EXPECT_EQ(vga_state().dac[33].r, 1);
  EXPECT_EQ(vga_state().dac[33].g, 2);
  EXPECT_EQ(vga_state().dac[33].b, 3);

  // The cursor still stands at row 5, column 7, so a count of 3 fills columns 7 to 9 and must
  // leave column 10 blank.
  call(0x0900 | 'x', 0x004E, 3);
  CpuRegs read = call(0x0800);
  EXPECT_EQ(read.ax, 0x4E00 | 'x');
  EXPECT_EQ(mem_read16(FarPtr{TEXT_SEGMENT, 160 * 5 + 2 * 9}), 0x4E00 | 'x');
  EXPECT_EQ(mem_read16(FarPtr{TEXT_SEGMENT, 160 * 5 + 2 * 10}), 0x0720);

  call(0x0B00, 0x0004);
  EXPECT_EQ(vga_state().overscan, 4);

  // AH returns the column count and AL the mode: 0x50 is 80 columns, 0x28 is 40.
  EXPECT_EQ(call(0x0F00).ax, 0x5003);
  call(0x0013);
  EXPECT_EQ(call(0x0F00).ax, 0x2813);
}

TEST(VideoInterrupt, FontTablesComeFromEsBp) {
  TestMachine machine;
  FarPtr table = heap_alloc(2 * 14);
  mem_fill(table, 0x3C, 2 * 14);
  CpuRegs regs;
  regs.ax = 0x1100;
  regs.es = table.segment;
  regs.bp = table.offset;
  regs.cx = 2;
  regs.dx = 'a';
  regs.bx = 0x0E00;  // 14 bytes a glyph, block 0
  bios_video_interrupt(regs);
  EXPECT_EQ(vga_state().text_font['b'][13], 0x3C);
  EXPECT_NE(vga_state().text_font['c'][13], 0x3C);

  // ES:BP still points at the same table; this service takes the glyph height from CX.
  regs.ax = 0x1121;
  regs.bx = 0x0002;
  regs.cx = 14;
  bios_video_interrupt(regs);
  EXPECT_EQ(vga_state().graphics_font, table);
  EXPECT_EQ(vga_state().graphics_font_height, 14);
}

}  // namespace
