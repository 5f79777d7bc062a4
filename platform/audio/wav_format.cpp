/*
 * Builds the header by appending fields in file order, low byte first, through a cursor over a
 * fixed array.
 */
#include "platform/audio/wav_format.h"

#include <cstring>

namespace {
constexpr uint16_t FORMAT_PCM = 1;
constexpr uint32_t FMT_CHUNK_SIZE = 16;

// The cursor is not checked: tags (16 bytes), u32 fields (20) and u16 fields (8) must total 44.
struct Writer {
  std::array<uint8_t, WAV_HEADER_SIZE>& bytes;
  size_t at = 0;
  void tag(const char* four) {
    std::memcpy(&bytes[at], four, 4);
    at += 4;
  }
  void u16(uint16_t v) {
    bytes[at++] = static_cast<uint8_t>(v);
    bytes[at++] = static_cast<uint8_t>(v >> 8);
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  }
};
}  // namespace

std::array<uint8_t, WAV_HEADER_SIZE> wav_header(const WavFormat& format, uint32_t data_bytes) {
  std::array<uint8_t, WAV_HEADER_SIZE> bytes{};
  // Keeps the RIFF size, 36 plus this count, from wrapping.
  if (data_bytes > WAV_MAX_DATA_BYTES) data_bytes = WAV_MAX_DATA_BYTES;
  // 16-bit stereo gives 2 * (16 / 8) = 4 bytes.
  uint16_t block_align = static_cast<uint16_t>(format.channels * (format.bits_per_sample / 8));
  Writer w{bytes};
  w.tag("RIFF");
  w.u32(static_cast<uint32_t>(WAV_HEADER_SIZE - 8) + data_bytes);
  w.tag("WAVE");
  w.tag("fmt ");
  w.u32(FMT_CHUNK_SIZE);
  w.u16(FORMAT_PCM);
  w.u16(format.channels);
  w.u32(format.rate_hz);
  w.u32(format.rate_hz * block_align);
  w.u16(block_align);
  w.u16(format.bits_per_sample);
  w.tag("data");
  w.u32(data_bytes);
  return bytes;
}
