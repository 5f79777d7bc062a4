#include "platform/devices/dsp_adpcm.h"

#include <algorithm>

namespace {
constexpr int LEVEL_MAX = 255;
constexpr uint8_t STEP_MIN = 1;
constexpr uint8_t FOUR_BIT_STEP_MAX = 8;
constexpr uint8_t TWO_SIX_STEP_MAX = 16;
constexpr uint8_t TWO_BIT_STEP_MAX = 32;
// 4-bit: magnitudes from this one up double the step.
constexpr int FOUR_BIT_DOUBLING = 5;
// 2.6-bit: the largest two-bit magnitude doubles the step.
constexpr int TWO_SIX_DOUBLING = 3;

// Where each code of a byte sits: its shift and width, top bits first.
struct CodeField {
  int shift;
  int bits;
};
constexpr CodeField FOUR_BIT_FIELDS[] = {{4, 4}, {0, 4}};
// The last 2.6-bit code has one bit of magnitude under its sign.
constexpr CodeField TWO_SIX_FIELDS[] = {{5, 3}, {2, 3}, {0, 2}};
constexpr CodeField TWO_BIT_FIELDS[] = {{6, 2}, {4, 2}, {2, 2}, {0, 2}};

CodeField field(AdpcmKind kind, int index) {
  switch (kind) {
    case AdpcmKind::FOUR_BIT:
      return FOUR_BIT_FIELDS[index];
    case AdpcmKind::TWO_SIX_BIT:
      return TWO_SIX_FIELDS[index];
    case AdpcmKind::TWO_BIT:
      break;
  }
  return TWO_BIT_FIELDS[index];
}

void move(AdpcmState& s, bool down, int delta) {
  int level = down ? s.level - delta : s.level + delta;
  s.level = static_cast<uint8_t>(std::clamp(level, 0, LEVEL_MAX));
}

uint8_t halved(uint8_t step) { return std::max<uint8_t>(static_cast<uint8_t>(step / 2), STEP_MIN); }
uint8_t doubled(uint8_t step, uint8_t max) {
  return static_cast<uint8_t>(std::min<int>(step * 2, max));
}
}  // namespace

int adpcm_codes_per_byte(AdpcmKind kind) {
  switch (kind) {
    case AdpcmKind::FOUR_BIT:
      return 2;
    case AdpcmKind::TWO_SIX_BIT:
      return 3;
    case AdpcmKind::TWO_BIT:
      break;
  }
  return 4;
}

uint8_t adpcm_decode(AdpcmKind kind, AdpcmState& s, uint8_t byte, int index) {
  CodeField f = field(kind, index);
  int code = (byte >> f.shift) & ((1 << f.bits) - 1);
  int sign_bit = 1 << (f.bits - 1);
  bool down = (code & sign_bit) != 0;
  int m = code & (sign_bit - 1);
  int k = s.step;
  switch (kind) {
    case AdpcmKind::FOUR_BIT:
      move(s, down, m * k + k / 2);
      if (m == 0) s.step = halved(s.step);
      if (m >= FOUR_BIT_DOUBLING) s.step = doubled(s.step, FOUR_BIT_STEP_MAX);
      break;
    case AdpcmKind::TWO_SIX_BIT:
      move(s, down, m * k + k / 2);
      if (m == 0) s.step = halved(s.step);
      if (m == TWO_SIX_DOUBLING) s.step = doubled(s.step, TWO_SIX_STEP_MAX);
      break;
    case AdpcmKind::TWO_BIT:
      if (m == 0) {
        // Halving the smallest step leaves the level where it is.
        s.step = static_cast<uint8_t>(s.step / 2);
        if (s.step == 0)
          s.step = STEP_MIN;
        else
          move(s, down, s.step);
      } else {
        move(s, down, k + k / 2);
        s.step = doubled(s.step, TWO_BIT_STEP_MAX);
      }
      break;
  }
  return s.level;
}

void adpcm_start_from_reference(AdpcmState& s, uint8_t reference) {
  s.level = reference;
  s.step = STEP_MIN;
}
