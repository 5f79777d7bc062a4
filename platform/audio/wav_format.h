#pragma once
#include "platform/host_only.h"
// The 44-byte header of a canonical WAV file: RIFF, one "fmt " chunk of
// integer PCM, one "data" chunk.
#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t WAV_HEADER_SIZE = 44;
// RIFF sizes are 32-bit: the data a file can hold after its header.
constexpr uint32_t WAV_MAX_DATA_BYTES = 0xFFFFFFFFu - (WAV_HEADER_SIZE - 8);

struct WavFormat {
  uint32_t rate_hz;
  uint16_t channels;
  uint16_t bits_per_sample;
};

std::array<uint8_t, WAV_HEADER_SIZE> wav_header(const WavFormat& format, uint32_t data_bytes);
