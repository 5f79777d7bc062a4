/*
 * Drives the VGA colour registers through their I/O ports and through the BIOS call, then checks
 * the stored colours. A port access first sets an index, then moves red, green and blue through
 * the single data port, and the index steps on after each triple. The order of port calls
 * therefore matters: writing the index again abandons an unfinished triple.
 */
#include <gtest/gtest.h>

#include "platform/bios/video_bios.h"
#include "platform/devices/vga.h"
#include "platform/machine/ports.h"
#include "tests/support/test_machine.h"

namespace {

TEST(DacPorts, WritesAutoIncrementAndWrapPastRegister255) {
  TestMachine machine;
  // Four triples from index 254 land in registers 254, 255, 0 and 1, which leaves the index at 2.
  port_out8(VGA_DAC_WRITE_INDEX_PORT, 254);
  for (uint8_t i = 0; i < 4; ++i) {
    port_out8(VGA_DAC_DATA_PORT, static_cast<uint8_t>(10 + i));
    port_out8(VGA_DAC_DATA_PORT, static_cast<uint8_t>(20 + i));
    port_out8(VGA_DAC_DATA_PORT, static_cast<uint8_t>(30 + i));
  }
  const DacColour* dac = vga_state().dac;
  const int registers[4] = {254, 255, 0, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dac[registers[i]].r, 10 + i);
    EXPECT_EQ(dac[registers[i]].g, 20 + i);
    EXPECT_EQ(dac[registers[i]].b, 30 + i);
  }
  EXPECT_EQ(port_in8(VGA_DAC_WRITE_INDEX_PORT), 2);
}

TEST(DacPorts, AColourChangesOnlyWithItsThirdComponentAndIndexRestartsIt) {
  TestMachine machine;
  bios_set_dac_register(5, 1, 2, 3);
  // Register 5 holds a known colour beforehand, so a component stored too early would show as 40
  // instead of 1.
  port_out8(VGA_DAC_WRITE_INDEX_PORT, 5);
  port_out8(VGA_DAC_DATA_PORT, 40);
  port_out8(VGA_DAC_DATA_PORT, 41);
  EXPECT_EQ(vga_state().dac[5].r, 1) << "two of three components must not land";
  port_out8(VGA_DAC_WRITE_INDEX_PORT, 5);  // starts the triple again
  port_out8(VGA_DAC_DATA_PORT, 0xFF);      // upper two bits are not stored
  port_out8(VGA_DAC_DATA_PORT, 7);
  port_out8(VGA_DAC_DATA_PORT, 8);
  EXPECT_EQ(vga_state().dac[5].r, 63);
  EXPECT_EQ(vga_state().dac[5].g, 7);
  EXPECT_EQ(vga_state().dac[5].b, 8);
}

TEST(DacPorts, ReadsAutoIncrementFromTheReadIndex) {
  TestMachine machine;
  bios_set_dac_register(100, 1, 2, 3);
  bios_set_dac_register(101, 4, 5, 6);
  port_out8(VGA_DAC_READ_INDEX_PORT, 100);
  EXPECT_EQ(port_in8(VGA_DAC_READ_INDEX_PORT), 3) << "DAC state says read mode";
  uint8_t got[6];
  // Six reads cross from register 100 into 101 without setting the index again, so the bytes come
  // out as 1 to 6.
  for (uint8_t& v : got) v = port_in8(VGA_DAC_DATA_PORT);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], i + 1);
}

TEST(DacPorts, BiosRegisterWriteKeepsSixBitsAndMarksAChange) {
  TestMachine machine;
  uint64_t before = vga_state().generation;
  // Only the low six bits count: 0x7F becomes 63 and 0x40 becomes 0. The generation must rise so
  // that a change of colour alone is noticed.
  bios_set_dac_register(7, 0x7F, 0x40, 63);
  EXPECT_EQ(vga_state().dac[7].r, 63);
  EXPECT_EQ(vga_state().dac[7].g, 0);
  EXPECT_EQ(vga_state().dac[7].b, 63);
  EXPECT_GT(vga_state().generation, before);
}

}  // namespace
