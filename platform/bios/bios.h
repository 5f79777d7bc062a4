#pragma once
// The platform's BIOS: default vectors (timer tick at 0040:006C, keyboard,
// video) installed at boot.
#include <cstdint>

void bios_boot();
// Ticks since midnight (0040:006C); 0x1800B0 a day.
uint32_t bios_tick_count();
constexpr uint32_t BIOS_TICKS_PER_DAY = 0x1800B0;
