#pragma once
// Interrupt vectors live in memory at 0000:0000; handlers are native
// functions registered under far addresses of their own.
#include <cstdint>

#include "platform/machine/cpu.h"
#include "platform/machine/far_ptr.h"

using NativeHandler = void (*)(CpuRegs& regs);

// A far address that, when called or put in a vector, runs `handler`.
// Registering the same function twice gives the same address.
FarPtr register_native(NativeHandler handler);

// Direct reads and writes of the vector table (interrupts held off).
FarPtr vector_get(uint8_t number);
void vector_set(uint8_t number, FarPtr handler);

// Calls the handler behind a far address as INT would (flags saved,
// interrupts off while it runs unless it enables them, flags restored).
// A far address with no native function behind it is ignored.
void call_interrupt_handler(FarPtr handler, CpuRegs& regs);
// A plain far call (a driver entry): the interrupt flag is left alone.
void call_far(FarPtr entry, CpuRegs& regs);
// INT n: the handler now in vector n.
void raise_interrupt(uint8_t number, CpuRegs& regs);
