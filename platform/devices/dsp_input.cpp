#include "platform/devices/dsp_input.h"

#include <algorithm>

namespace {
constexpr uint8_t SILENCE_LEVEL = 0x80;
// Positions between samples in 1/2^16 steps.
constexpr int FRACTION_BITS = 16;
constexpr uint64_t FRACTION_MASK = (uint64_t{1} << FRACTION_BITS) - 1;
// A 16-bit signed sample is an 8-bit unsigned one 2^8 times finer, 2^15 up.
constexpr int LEVEL_BITS = 8;
constexpr int SIGNED_BITS = 15;
constexpr int64_t LEVEL_MAX = 255;
}  // namespace

uint8_t dsp_input_sample(const MicSound* sound, Nanos since) {
  if (sound == nullptr || sound->frame_sums.empty() || sound->rate_hz == 0 || sound->channels == 0)
    return SILENCE_LEVEL;
  // Whole seconds apart, so the product stays in 64 bits (rates to 192 kHz).
  uint64_t per_second = static_cast<uint64_t>(sound->rate_hz) << FRACTION_BITS;
  uint64_t pos = since / NS_PER_S * per_second + since % NS_PER_S * per_second / NS_PER_S;
  uint64_t index = pos >> FRACTION_BITS;
  const std::vector<int32_t>& sums = sound->frame_sums;
  if (index >= sums.size()) return SILENCE_LEVEL;
  int64_t a = sums[index];
  int64_t b = index + 1 < sums.size() ? sums[index + 1] : a;
  auto frac = static_cast<int64_t>(pos & FRACTION_MASK);
  // The interpolated mix, kept exact in steps of 1 / (2^16 x channels), then
  // moved up to unsigned and rounded to the nearest 8-bit level in one go.
  const int64_t mix = a * (int64_t{1} << FRACTION_BITS) + (b - a) * frac;
  const int64_t step = (int64_t{1} << (FRACTION_BITS + LEVEL_BITS)) * sound->channels;
  const int64_t up = (int64_t{1} << (FRACTION_BITS + SIGNED_BITS)) * sound->channels;
  return static_cast<uint8_t>(std::clamp<int64_t>((mix + up + step / 2) / step, 0, LEVEL_MAX));
}
