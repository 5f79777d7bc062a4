#pragma once
// Starting the card: reset, identification, version and an interrupt test.
#include <cstdint>

#include "platform/machine/cpu.h"

uint16_t vd_init();
void test_interrupt(CpuRegs& regs);
