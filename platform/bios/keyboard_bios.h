#pragma once
// Keyboard BIOS (INT 16h).
#include <cstdint>

// 00h: waits for a keystroke and removes it: (scan << 8) | character.
// Waiting sleeps or jumps the clock; with no input left the machine switches off.
uint16_t bios_read_key();
// 01h: true if a keystroke waits; it stays in the buffer.
bool bios_key_available();
