#pragma once
#include "platform/host_only.h"
// 8237 DMA controller, channel 1 (the sound card's): mask, mode, byte
// flip-flop, address, count, page, current count read back and terminal
// count. Writes for the other channels are taken and ignored.
#include <cstdint>

constexpr uint16_t DMA_CH1_ADDRESS_PORT = 0x02;
constexpr uint16_t DMA_CH1_COUNT_PORT = 0x03;
constexpr uint16_t DMA_STATUS_PORT = 0x08;
constexpr uint16_t DMA_SINGLE_MASK_PORT = 0x0A;
constexpr uint16_t DMA_MODE_PORT = 0x0B;
constexpr uint16_t DMA_FLIP_FLOP_PORT = 0x0C;
constexpr uint16_t DMA_MASTER_CLEAR_PORT = 0x0D;
constexpr uint16_t DMA_CLEAR_MASKS_PORT = 0x0E;
constexpr uint16_t DMA_ALL_MASKS_PORT = 0x0F;
constexpr uint16_t DMA_CH1_PAGE_PORT = 0x83;

void dma_reset();

// The device on channel 1 is asked to bring its transfers up to the present
// before any access to the controller's ports (so the current count and
// memory are as they are now), and told after every write, which may have
// given it a channel to go on with.
struct DmaClient {
  void* context = nullptr;
  void (*catch_up)(void* context) = nullptr;
  void (*changed)(void* context) = nullptr;
};
void dma_set_client(DmaClient client);

// One transfer on channel 1 at the device's request: a read from memory
// fills `data`, a write to memory stores it, a verify moves nothing. False
// when the channel is masked (the device must wait).
bool dma_transfer(uint8_t& data);
// Channel 1's count has passed zero since it was programmed.
bool dma_terminal_count();
