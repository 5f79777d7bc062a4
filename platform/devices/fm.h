#pragma once
#include "platform/host_only.h"
// The sound card's FM chip, as far as a detection sees it: the register
// index and data ports at base+8/9 (and 0x388/0x389), the status port and
// the two timers that set its flags. No sound is made.
#include <cstdint>

#include "platform/machine/clock.h"

constexpr uint16_t FM_STATUS_PORT = 0x228;  // read: status; write: register index
constexpr uint16_t FM_DATA_PORT = 0x229;
constexpr uint16_t FM_ADLIB_STATUS_PORT = 0x388;
constexpr uint16_t FM_ADLIB_DATA_PORT = 0x389;
// Timer 1 counts in 80 us steps, timer 2 in 320 us steps.
constexpr Nanos FM_TIMER1_STEP_NS = 80 * NS_PER_US;
constexpr Nanos FM_TIMER2_STEP_NS = 320 * NS_PER_US;

// Present with the card (machine configuration), else its ports read 0xFF.
void fm_reset();
