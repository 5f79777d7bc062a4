#pragma once
#include "platform/host_only.h"
// 8253/8254 timer: port 0x43 and channels 0 and 2 (modes 2 and 3,
// low/high byte loading, divisor 0 = 65536). Channel 0 raises line 0;
// channel 2 feeds the speaker through its gate (port 0x61 bit 0).
#include <cstdint>

#include "platform/machine/clock.h"
#include "platform/machine/port_numbers.h"

constexpr uint32_t PIT_INPUT_HZ = 1193182;

void pit_reset();
// Effective divisor (1-65536) of a channel.
uint32_t pit_divisor(int channel);
// Asked while the host sleeps: true when channel 0's interrupts only count
// ticks that nobody reads before the next platform call (its interrupt
// goes to no handler of the program's), so they may be taken late.
void pit_set_channel0_unobserved_query(bool (*unobserved)());
// Period of channel 0's interrupt in nanoseconds (for tests and devices).
Nanos pit_channel0_period();
// Output level of channel 2 at the present moment (square wave in mode 3).
bool pit_channel2_output();
// Port 0x61 bit 0 (set by the speaker device): a rising edge restarts the count.
void pit_set_channel2_gate(bool gate);
// First moment after `t` at which channel 2's output changes, NEVER if it
// stays as it is (ungated or unprogrammed).
Nanos pit_channel2_next_edge(Nanos t);
// Output level of channel 2 at time `t` (not before its last reload).
bool pit_channel2_output_at(Nanos t);
