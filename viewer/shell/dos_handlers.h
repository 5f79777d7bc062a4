#pragma once
// The viewer's own answers to DOS's critical-error and break interrupts.
#include "platform/machine/cpu.h"

constexpr uint8_t CRITICAL_ERROR_VECTOR = 0x24;
constexpr uint8_t BREAK_VECTOR = 0x23;
// The answer that makes the failing DOS call return with an error.
constexpr uint8_t CRITICAL_ERROR_FAIL = 3;

// Never prompts: the status waits for the browser and the call fails.
void critical_error_handler(CpuRegs& regs);
// Ctrl-C and Ctrl-Break are ignored.
void break_handler(CpuRegs& regs);
void install_dos_handlers();
