#pragma once
// A tone on the PC speaker through timer channel 2.
#include <cstdint>

// Sounds hz for corrected_delay(nominal_ms), then silence.
void beep(uint16_t hz, uint16_t nominal_ms);
