#pragma once
// The card's ports, relative to its base port, and the DSP commands that both
// the card detection and the voice driver send.
#include <cstdint>

constexpr uint16_t SB_BASE_PORT = 0x220;

constexpr uint16_t DSP_RESET = 0x6;
constexpr uint16_t FM_STATUS_INDEX = 0x8;  // read: status; write: register index
constexpr uint16_t FM_DATA = 0x9;
constexpr uint16_t DSP_READ_DATA = 0xA;
constexpr uint16_t DSP_WRITE = 0xC;        // read: bit 7 busy; write: command or data
constexpr uint16_t DSP_READ_STATUS = 0xE;  // bit 7 data waiting; a read acknowledges
constexpr uint8_t DSP_BUSY = 0x80;
constexpr uint8_t DSP_DATA_WAITING = 0x80;
constexpr uint8_t DSP_RESET_ANSWER = 0xAA;

constexpr uint8_t DSP_SET_TIME_CONSTANT = 0x40;
constexpr uint8_t DSP_OUTPUT_8BIT = 0x14;
constexpr uint8_t DSP_INPUT_8BIT = 0x24;
constexpr uint8_t DSP_SILENCE = 0x80;
constexpr uint8_t DSP_HALT_DMA = 0xD0;
constexpr uint8_t DSP_SPEAKER_ON = 0xD1;
constexpr uint8_t DSP_SPEAKER_OFF = 0xD3;
constexpr uint8_t DSP_CONTINUE_DMA = 0xD4;
constexpr uint8_t DSP_IDENTIFY = 0xE0;  // answers its data byte inverted
constexpr uint8_t DSP_VERSION = 0xE1;
constexpr uint8_t DSP_FORCE_INTERRUPT = 0xF2;
