#pragma once
// Recording into a caller's buffer, which is left holding one sound block
// and an end block.
#include <cstdint>

#include "platform/machine/cpu.h"
#include "platform/machine/far_ptr.h"

// Below this rate the time constant would not match it.
constexpr uint16_t LOWEST_RECORDING_RATE = 3892;

uint16_t vd_input(uint16_t rate, uint32_t length, FarPtr buffer);
void next_input_chunk();
void input_interrupt(CpuRegs& regs);
