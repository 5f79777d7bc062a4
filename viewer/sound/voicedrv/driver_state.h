#pragma once
// The voice driver's own data.
#include <cstdint>

#include "platform/machine/far_ptr.h"

constexpr uint8_t STATE_STOPPED = 0;
constexpr uint8_t STATE_OUTPUT = 1;
constexpr uint8_t STATE_INPUT = 2;

struct DriverState {
  uint16_t driver_port = 0x220;
  uint8_t driver_irq = 7;
  uint8_t driver_ready = 0;
  uint8_t driver_state = STATE_STOPPED;
  FarPtr status_pointer = NULL_FAR;
  uint8_t transfer_command = 0x14;
  uint8_t input_time_constant = 0;
  FarPtr block_callback = NULL_FAR;
  FarPtr saved_vector = NULL_FAR;
  FarPtr record_header = NULL_FAR;
  FarPtr block_pointer = NULL_FAR;
  FarPtr loop_start = NULL_FAR;
  uint16_t repeat_count = 0;
  uint16_t in_loop = 0;
  uint8_t dma_page = 0;
  uint16_t dma_offset = 0;
  uint16_t dma_count = 0;
  uint8_t page_crossings = 0;
  uint32_t bytes_left = 0;
  uint16_t end_offset = 0;
  uint8_t end_reached = 0;
  // The memory the chain being played may use: linear addresses below
  // chain_end; the walk has left it once past_chain is set.
  uint32_t chain_end = 0;
  bool past_chain = false;
  // The last BLOCK_VOICE met was passed over, and so are its continuations.
  bool voice_passed_over = false;
  // Whether the current pass of a repeated stretch started any sound.
  bool pass_made_sound = false;
  // internal_status, in machine memory (its address goes to the DMA
  // controller); taken from the static area on first use.
  FarPtr internal_status = NULL_FAR;
};
extern DriverState driver;
void reset_driver_state();
FarPtr internal_status_address();
