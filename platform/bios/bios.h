#pragma once
#include "platform/host_only.h"
// The platform's BIOS: default vectors (timer tick at 0040:006C, keyboard,
// video) installed at boot.
#include <cstdint>

#include "platform/devices/pit.h"
#include "platform/machine/clock.h"

void bios_boot();
// Ticks since midnight (0040:006C); 0x1800B0 a day.
uint32_t bios_tick_count();
constexpr uint32_t BIOS_TICKS_PER_DAY = 0x1800B0;
// How far the present tick has run: the time since the timer handler last
// counted, never a whole tick (with interrupts off the next one waits).
Nanos bios_time_into_tick();
// One tick: channel 0 counting the whole 16 bits round.
constexpr uint64_t PIT_CLOCKS_PER_BIOS_TICK = 65536;
constexpr Nanos BIOS_TICK_NS = PIT_CLOCKS_PER_BIOS_TICK * NS_PER_S / PIT_INPUT_HZ;
