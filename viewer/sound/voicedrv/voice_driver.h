#pragma once
// The voice driver: plays chains of voice blocks through the sound card by
// DMA and the card's interrupt, and records into a buffer. One entry takes a
// function number and that function's arguments and answers a 16-bit result.
#include <cstdint>

#include "platform/machine/far_ptr.h"

constexpr uint16_t VD_VERSION = 0;
constexpr uint16_t VD_SET_PORT = 1;
constexpr uint16_t VD_SET_IRQ = 2;
constexpr uint16_t VD_INIT = 3;
constexpr uint16_t VD_SPEAKER = 4;
constexpr uint16_t VD_SET_STATUS = 5;
constexpr uint16_t VD_OUTPUT = 6;
constexpr uint16_t VD_INPUT = 7;
constexpr uint16_t VD_STOP = 8;
constexpr uint16_t VD_TERMINATE = 9;
constexpr uint16_t VD_PAUSE = 10;
constexpr uint16_t VD_CONTINUE = 11;
constexpr uint16_t VD_BREAK_LOOP = 12;
constexpr uint16_t VD_SET_CALLBACK = 13;
constexpr uint16_t VD_FUNCTION_COUNT = 14;

constexpr uint16_t VD_REFUSED = 0xFFFF;
constexpr uint16_t DRIVER_VERSION = 0x010F;
constexpr uint16_t MIN_DSP_VERSION = 0x0103;

// VD_INIT's answers.
constexpr uint16_t INIT_OK = 0;
constexpr uint16_t INIT_OLD_DSP = 1;
constexpr uint16_t INIT_NO_DSP = 2;
constexpr uint16_t INIT_NO_INTERRUPT = 3;

// The arguments a function takes; each reads only its own.
struct VoiceDriverArgs {
  // VD_SET_PORT's port, VD_SET_IRQ's line, VD_SPEAKER's switch, VD_INPUT's
  // rate, VD_BREAK_LOOP's mode.
  uint16_t value = 0;
  // VD_INPUT: the buffer's length. VD_OUTPUT: how many bytes from the first
  // block the chain may use; a chain that runs on past them ends there, and
  // nothing beyond them is read or transferred.
  uint32_t length = 0;
  // VD_SET_STATUS's word, VD_OUTPUT's first block, VD_INPUT's buffer,
  // VD_SET_CALLBACK's routine.
  FarPtr pointer = NULL_FAR;
};

uint16_t voice_driver(uint16_t function, const VoiceDriverArgs& args = {});

// A block callback gets the block's address in ES:BX and leaves AX at 0 to
// have the block passed over (AX comes in non-zero).
