#include "platform/devices/dsp_input.h"

#include <algorithm>

namespace {
constexpr uint8_t SILENCE_LEVEL = 0x80;
// Positions between samples in 1/2^16 steps.
constexpr int FRACTION_BITS = 16;
constexpr uint64_t FRACTION_MASK = (uint64_t{1} << FRACTION_BITS) - 1;
// 16-bit signed to 8-bit unsigned, rounded.
constexpr int64_t SIGNED_OFFSET = 32768;
constexpr int64_t HALF_STEP = 128;
constexpr int BYTE_BITS = 8;
constexpr int64_t LEVEL_MAX = 255;
}  // namespace

uint8_t dsp_input_sample(const MicSound* sound, Nanos since) {
  if (sound == nullptr || sound->samples.empty() || sound->rate_hz == 0) return SILENCE_LEVEL;
  // Whole seconds apart, so the product stays in 64 bits (rates to 192 kHz).
  uint64_t per_second = static_cast<uint64_t>(sound->rate_hz) << FRACTION_BITS;
  uint64_t pos = since / NS_PER_S * per_second + since % NS_PER_S * per_second / NS_PER_S;
  uint64_t index = pos >> FRACTION_BITS;
  if (index >= sound->samples.size()) return SILENCE_LEVEL;
  int64_t a = sound->samples[index];
  int64_t b = index + 1 < sound->samples.size() ? sound->samples[index + 1] : a;
  auto frac = static_cast<int64_t>(pos & FRACTION_MASK);
  int64_t v = a + (((b - a) * frac) >> FRACTION_BITS);
  return static_cast<uint8_t>(
      std::clamp<int64_t>((v + SIGNED_OFFSET + HALF_STEP) >> BYTE_BITS, 0, LEVEL_MAX));
}
