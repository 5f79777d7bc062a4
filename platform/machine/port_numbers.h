#pragma once
// Port numbers of the PC's hardware, shared by the program and the devices
// that claim them.
#include <cstdint>

// VGA DAC: write an index, then red, green and blue; the index then moves on.
constexpr uint16_t VGA_DAC_READ_INDEX_PORT = 0x3C7;
constexpr uint16_t VGA_DAC_WRITE_INDEX_PORT = 0x3C8;
constexpr uint16_t VGA_DAC_DATA_PORT = 0x3C9;
// VGA input status 1 and its bit set during the vertical retrace.
constexpr uint16_t VGA_INPUT_STATUS_PORT = 0x3DA;
constexpr uint8_t VGA_STATUS_RETRACE = 0x08;
