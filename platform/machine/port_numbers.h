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

// Interrupt controller: commands (end of interrupt) and the mask.
constexpr uint16_t PIC_COMMAND_PORT = 0x20;
constexpr uint16_t PIC_MASK_PORT = 0x21;
constexpr uint8_t PIC_EOI = 0x20;
// Timer: the channels' counts and the command that selects how one is loaded.
constexpr uint16_t PIT_CHANNEL0_PORT = 0x40;
constexpr uint16_t PIT_CHANNEL2_PORT = 0x42;
constexpr uint16_t PIT_COMMAND_PORT = 0x43;
// PC speaker: bit 0 gates timer channel 2, bit 1 is the speaker data.
constexpr uint16_t SPEAKER_PORT = 0x61;
