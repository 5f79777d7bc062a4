#include "platform/devices/dma.h"

#include <initializer_list>

#include "platform/machine/far_ptr.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"

namespace {
/* Channel 1's registers. The address and count ports take and give 16-bit
   values a byte at a time, low byte first, through one flip-flop that any
   access toggles and port 0x0C clears. The address counts within its 64 KB
   page; the page register (0x83) supplies bits 16-23 and never carries.
   Mode (0x0B): bits 1-0 select the channel, 3-2 the direction (01 write to
   memory, 10 read from memory, 00 verify), bit 4 auto-initialise, bit 5
   address decrement. Single mask (0x0A): bits 1-0 the channel, bit 2 set to
   mask. At the terminal count a channel without auto-initialise masks
   itself, and the status register (0x08) shows it until read. */
constexpr uint8_t CHANNEL = 1;
constexpr uint8_t CHANNEL_BITS = 0x03;
constexpr uint8_t MASK_SET_BIT = 0x04;
constexpr uint8_t DIRECTION_BITS = 0x0C;
constexpr uint8_t DIRECTION_WRITE = 0x04;  // device to memory
constexpr uint8_t DIRECTION_READ = 0x08;   // memory to device
constexpr uint8_t AUTO_INIT_BIT = 0x10;
constexpr uint8_t DECREMENT_BIT = 0x20;
constexpr uint8_t STATUS_TC_BIT = 1u << CHANNEL;
constexpr uint8_t ALL_MASKED = 0x0F;
constexpr uint8_t BYTE_BITS = 8;
constexpr uint8_t LOW_BYTE = 0xFF;

struct DmaState {
  uint8_t masks = ALL_MASKED;  // bit n: channel n masked
  uint8_t mode = 0;
  bool high_byte = false;  // the flip-flop
  uint16_t base_address = 0, base_count = 0;
  uint16_t address = 0, count = 0;
  uint8_t page = 0;
  uint8_t status = 0;
  bool terminal = false;
  DmaClient client;
};
DmaState g_dma;

bool masked() { return (g_dma.masks & (1u << CHANNEL)) != 0; }

// A 16-bit register a byte at a time through the flip-flop.
void write_half(uint16_t& reg, uint8_t value) {
  if (g_dma.high_byte)
    reg = static_cast<uint16_t>((reg & LOW_BYTE) | (value << BYTE_BITS));
  else
    reg = static_cast<uint16_t>((reg & ~LOW_BYTE) | value);
  g_dma.high_byte = !g_dma.high_byte;
}

uint8_t read_half(uint16_t reg) {
  uint8_t v = static_cast<uint8_t>(g_dma.high_byte ? reg >> BYTE_BITS : reg);
  g_dma.high_byte = !g_dma.high_byte;
  return v;
}

void catch_up() {
  if (g_dma.client.catch_up != nullptr) g_dma.client.catch_up(g_dma.client.context);
}

uint8_t read_port(void*, uint16_t port) {
  catch_up();
  switch (port) {
    case DMA_CH1_ADDRESS_PORT:
      return read_half(g_dma.address);
    case DMA_CH1_COUNT_PORT:
      return read_half(g_dma.count);
    case DMA_STATUS_PORT: {
      uint8_t v = g_dma.status;
      g_dma.status = 0;
      return v;
    }
    case DMA_CH1_PAGE_PORT:
      return g_dma.page;
    default:
      return OPEN_BUS_VALUE;
  }
}

void write_port(void*, uint16_t port, uint8_t value) {
  catch_up();
  switch (port) {
    case DMA_CH1_ADDRESS_PORT:
      // Programming sets the base and the current register together.
      write_half(g_dma.base_address, value);
      g_dma.address = g_dma.base_address;
      break;
    case DMA_CH1_COUNT_PORT:
      write_half(g_dma.base_count, value);
      g_dma.count = g_dma.base_count;
      g_dma.terminal = false;
      break;
    case DMA_CH1_PAGE_PORT:
      g_dma.page = value;
      break;
    case DMA_SINGLE_MASK_PORT: {
      auto bit = static_cast<uint8_t>(1u << (value & CHANNEL_BITS));
      g_dma.masks =
          static_cast<uint8_t>((value & MASK_SET_BIT) ? g_dma.masks | bit : g_dma.masks & ~bit);
      break;
    }
    case DMA_MODE_PORT:
      if ((value & CHANNEL_BITS) == CHANNEL) g_dma.mode = value;
      break;
    case DMA_FLIP_FLOP_PORT:
      g_dma.high_byte = false;
      break;
    case DMA_MASTER_CLEAR_PORT: {
      DmaClient client = g_dma.client;
      g_dma = DmaState{};
      g_dma.client = client;
      break;
    }
    case DMA_CLEAR_MASKS_PORT:
      g_dma.masks = 0;
      break;
    case DMA_ALL_MASKS_PORT:
      g_dma.masks = static_cast<uint8_t>(value & ALL_MASKED);
      break;
    default:
      break;
  }
  if (g_dma.client.changed != nullptr) g_dma.client.changed(g_dma.client.context);
}
}  // namespace

void dma_reset() {
  g_dma = DmaState{};
  for (uint16_t port :
       {DMA_CH1_ADDRESS_PORT, DMA_CH1_COUNT_PORT, DMA_STATUS_PORT, DMA_SINGLE_MASK_PORT,
        DMA_MODE_PORT, DMA_FLIP_FLOP_PORT, DMA_MASTER_CLEAR_PORT, DMA_CLEAR_MASKS_PORT,
        DMA_ALL_MASKS_PORT, DMA_CH1_PAGE_PORT})
    port_claim(port, PortHandlers{nullptr, read_port, write_port});
}

void dma_set_client(DmaClient client) { g_dma.client = client; }

bool dma_transfer(uint8_t& data) {
  if (masked()) return false;
  uint32_t linear = (static_cast<uint32_t>(g_dma.page) << 16) | g_dma.address;
  // Beyond the machine's megabyte there is nothing to read or write.
  bool present = linear < MEMORY_SIZE;
  switch (g_dma.mode & DIRECTION_BITS) {
    case DIRECTION_READ:
      data = present ? mem_read8(far_from_linear(linear)) : OPEN_BUS_VALUE;
      break;
    case DIRECTION_WRITE:
      if (present) mem_write8(far_from_linear(linear), data);
      break;
    default:
      break;
  }
  g_dma.address =
      static_cast<uint16_t>((g_dma.mode & DECREMENT_BIT) ? g_dma.address - 1 : g_dma.address + 1);
  if (g_dma.count-- == 0) {
    g_dma.status |= STATUS_TC_BIT;
    g_dma.terminal = true;
    if (g_dma.mode & AUTO_INIT_BIT) {
      g_dma.address = g_dma.base_address;
      g_dma.count = g_dma.base_count;
    } else {
      g_dma.masks |= static_cast<uint8_t>(1u << CHANNEL);
    }
  }
  return true;
}

bool dma_terminal_count() { return g_dma.terminal; }
