#pragma once
// Following a chain of voice blocks: each stretch of sound goes to DMA
// channel 1 and the DSP in chunks that never cross a 64 KB page, one card
// interrupt a finished chunk or silence.
#include <cstdint>

#include "platform/machine/cpu.h"
#include "platform/machine/far_ptr.h"
#include "viewer/sound/voice_blocks.h"

// The DSP command that starts the first chunk of a sound block, by pack.
constexpr uint8_t TRANSFER_COMMANDS[] = {0x14, 0x75, 0x77, 0x17, 0x61, 0x62,
                                         0x63, 0x64, 0x65, 0x66, 0x67};
static_assert(sizeof(TRANSFER_COMMANDS) == MAX_PACK + 1);

uint16_t vd_output(FarPtr first_block, uint32_t chain_bytes);
uint16_t vd_stop();
uint16_t vd_pause();
uint16_t vd_continue();
uint16_t vd_break_loop(uint16_t mode);

void walk_blocks();
void next_block();
void setup_audio_block(uint32_t header_size);
void next_output_chunk();
void adjust_transfer_command();
void output_interrupt(CpuRegs& regs);
void finish_transfer();
// The 24-bit body length of the block at `block`.
uint32_t block_length(FarPtr block);
