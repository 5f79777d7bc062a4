/*
 * Checks DMA channel 1 without a sound transfer: the fixture programs the registers and the test
 * then calls dma_transfer once per byte, in the device's place. Addresses, data, the count and the
 * terminal-count flag are compared after the moves.
 */
#include "platform/devices/dma.h"

#include <gtest/gtest.h>

#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "tests/devices/card_fixture.h"

// The controller alone, moved byte by byte as a device asks.
TEST(Dma, ChannelOneMovesBytesWithinItsPageAndStopsAtTerminalCount) {
  struct Case {
    const char* what;
    uint8_t mode;
    uint32_t start;
    uint16_t count;
  } cases[] = {
      {"reads upward", 0x49, 0x30000, 9},
      {"reads over the page end, wrapping inside it", 0x49, 0x3FFFC, 9},
      {"writes over the page end", 0x45, 0x5FFFE, 5},
      {"reads downward", 0x69, 0x30004, 4},
  };
  for (const Case& c : cases) {
    CardFixture card(TestCard{});
    for (uint32_t i = 0; i < 0x100000; i += 0x1000) *mem_linear(i) = 0;
    // Since 13 is odd, any 256 neighbouring bytes all differ, so a read from a nearby wrong
    // address shows up.
    for (uint32_t i = 0; i < 0x10000; ++i) {
      *mem_linear((c.start & 0xF0000) + i) = static_cast<uint8_t>(i * 13 + 1);
    }
    card.program_dma(c.mode, c.start, c.count);
    bool write = (c.mode & 0x0C) == 0x04;
    bool down = (c.mode & 0x20) != 0;
    // The register holds the count less one, so 9 moves ten bytes.
    for (uint32_t k = 0; k <= c.count; ++k) {
      // Only the low 16 bits move; the page stays fixed. From 0x3FFFC the fifth byte comes from
      // 0x30000, not 0x40000.
      uint32_t linear =
          (c.start & 0xF0000) | (static_cast<uint16_t>(down ? c.start - k : c.start + k) & 0xFFFF);
      uint8_t data = static_cast<uint8_t>(0xA0 + k);
      uint8_t before = *mem_linear(linear);
      ASSERT_TRUE(dma_transfer(data)) << c.what << " " << k;
      if (write)
        EXPECT_EQ(*mem_linear(linear), 0xA0 + k) << c.what << " " << k;
      else
        EXPECT_EQ(data, before) << c.what << " " << k;
      EXPECT_EQ(dma_terminal_count(), k == c.count) << c.what << " " << k;
    }
    // The count steps past zero, which leaves 0xFFFF.
    EXPECT_EQ(card.dma_count(), 0xFFFF) << c.what;
    // Without auto-initialise the channel masks itself.
    uint8_t data = 0;
    EXPECT_FALSE(dma_transfer(data)) << c.what;
    EXPECT_EQ(port_in8(DMA_STATUS_PORT) & 0x02, 0x02) << c.what;
    // Reading the status clears the terminal-count bit, so the second read finds it gone.
    EXPECT_EQ(port_in8(DMA_STATUS_PORT) & 0x02, 0x00) << c.what;
  }
}

TEST(Dma, RegistersReadBackThroughTheFlipFlopAndAMaskedChannelMovesNothing) {
  CardFixture card(TestCard{});
  card.program_dma(0x49, 0x81234, 0x0456);
  port_out8(DMA_FLIP_FLOP_PORT, 0);
  EXPECT_EQ(port_in8(DMA_CH1_ADDRESS_PORT), 0x34);
  EXPECT_EQ(port_in8(DMA_CH1_ADDRESS_PORT), 0x12);
  EXPECT_EQ(port_in8(DMA_CH1_PAGE_PORT), 0x08);
  EXPECT_EQ(card.dma_count(), 0x0456);
  uint8_t data = 0;
  ASSERT_TRUE(dma_transfer(data));
  EXPECT_EQ(card.dma_count(), 0x0455);
  port_out8(DMA_SINGLE_MASK_PORT, 0x05);
  EXPECT_FALSE(dma_transfer(data));
  EXPECT_EQ(card.dma_count(), 0x0455);
  // Auto-initialise starts the channel over at its terminal count.
  card.program_dma(0x59, 0x10000, 1);
  for (int k = 0; k < 2; ++k) ASSERT_TRUE(dma_transfer(data));
  // Two bytes use up a count of 1; the reload puts 1 back and the channel stays unmasked for the
  // next transfer.
  EXPECT_EQ(card.dma_count(), 1);
  ASSERT_TRUE(dma_transfer(data));
}
