/*
 * Checks the three ADPCM decoders one code at a time, then the reference byte that starts a
 * stream. Each row sets up its own state, so rows do not depend on one another or on their order.
 * In all three formats a code moves the level by magnitude * step + step / 2 in whole numbers,
 * clamps it to 0..255, and then adjusts the step for the next code.
 */
#include "platform/devices/dsp_adpcm.h"

#include <gtest/gtest.h>

// Each row: the state before, a byte and which of its codes, and the level
// and step the code must leave, worked out by hand from the decoder's rules.
namespace {
struct Row {
  const char* what;
  uint8_t level, step, byte;
  int index;
  uint8_t level_after, step_after;
};

void check(AdpcmKind kind, const Row* rows, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const Row& r = rows[i];
    AdpcmState s{r.level, r.step};
    uint8_t out = adpcm_decode(kind, s, r.byte, r.index);
    // The decoder both returns the new level and stores it in the state, and the two must agree.
    EXPECT_EQ(out, r.level_after) << r.what;
    EXPECT_EQ(s.level, r.level_after) << r.what;
    EXPECT_EQ(s.step, r.step_after) << r.what;
  }
}
}  // namespace

// The top bit of each nibble is the sign and the other three the magnitude. Magnitude 0 halves the
// step and 5 or more doubles it, within 1 to 8. For 0xD0 at step 4 that is 5*4 + 2 = 22 down, and
// the step becomes 8.
TEST(DspAdpcm, FourBitLevelsAndSteps) {
  const Row rows[] = {
      {"+0 at the smallest step keeps it", 128, 1, 0x00, 0, 128, 1},
      {"+7 from step 1: 7, and the step doubles", 128, 1, 0x70, 0, 135, 2},
      {"low nibble is the second code", 128, 1, 0x07, 1, 135, 2},
      {"+3 at step 4: 3*4+2, step kept", 100, 4, 0x30, 0, 114, 4},
      {"-0 at step 4: down 2, step halves", 100, 4, 0x80, 0, 98, 2},
      {"-5 at step 4: down 22, step doubles", 100, 4, 0xD0, 0, 78, 8},
      {"+4 keeps the step", 100, 2, 0x04, 1, 109, 2},
      {"+5 at step 8: the step stays at 8", 100, 8, 0x50, 0, 144, 8},
      {"+7 at the top clamps to 255", 250, 8, 0x70, 0, 255, 8},
      {"-7 at the bottom clamps to 0", 5, 8, 0x0F, 1, 0, 8},
  };
  check(AdpcmKind::FOUR_BIT, rows, std::size(rows));
}

// A byte holds codes of three, three and two bits from the top, so 0x10 is 000 100 00 and its
// middle code is -0. Magnitude 3 doubles the step, up to 16; the last code has one magnitude bit
// and so cannot reach it.
TEST(DspAdpcm, TwoSixBitLevelsAndSteps) {
  const Row rows[] = {
      {"+3 from step 1: 3, the step doubles", 128, 1, 0x60, 0, 131, 2},
      {"+3 at step 16: 56, the step stays at 16", 128, 16, 0x60, 0, 184, 16},
      {"middle code -0 at step 4: down 2, step halves", 128, 4, 0x10, 1, 126, 2},
      {"+0 at the smallest step keeps it", 128, 1, 0x00, 0, 128, 1},
      {"+2 keeps the step", 128, 4, 0x08, 1, 138, 4},
      {"last code +1 at step 4: 6, never doubles", 128, 4, 0x01, 2, 134, 4},
      {"last code -1 at step 4", 128, 4, 0x03, 2, 122, 4},
      {"last code -0 halves the step", 128, 4, 0x02, 2, 126, 2},
      {"-3 at the bottom clamps to 0", 10, 16, 0xE0, 0, 0, 16},
      {"+3 at the top clamps to 255", 240, 8, 0x0C, 1, 255, 16},
  };
  check(AdpcmKind::TWO_SIX_BIT, rows, std::size(rows));
}

// One sign bit and one magnitude bit: 0 halves the step and 1 doubles it, up to 32. At step 1 half
// a step rounds to nothing, so the level stays put.
TEST(DspAdpcm, TwoBitLevelsAndSteps) {
  const Row rows[] = {
      {"+0 at step 1: step stays 1, level kept", 128, 1, 0x00, 0, 128, 1},
      {"-0 at step 1: the same", 128, 1, 0x80, 0, 128, 1},
      {"+0 at step 4: halves, then up by the new step", 128, 4, 0x00, 0, 130, 2},
      {"-0 at step 4", 128, 4, 0x20, 1, 126, 2},
      {"+0 at step 2: up 1", 128, 2, 0x00, 3, 129, 1},
      {"+1 at step 4: up 6, step doubles", 128, 4, 0x04, 2, 134, 8},
      {"+1 at step 32: up 48, step stays 32", 128, 32, 0x01, 3, 176, 32},
      {"-1 at step 32: down 48", 128, 32, 0xC0, 0, 80, 32},
      {"+1 at the top clamps to 255", 250, 16, 0x40, 0, 255, 32},
      {"-1 at the bottom clamps to 0", 3, 4, 0x30, 1, 0, 8},
  };
  check(AdpcmKind::TWO_BIT, rows, std::size(rows));
}

TEST(DspAdpcm, ReferenceByteSetsTheLevelAndRestartsTheStep) {
  // Both starting values differ from the expected ones, so neither check can pass on a field left
  // untouched.
  AdpcmState s{10, 8};
  adpcm_start_from_reference(s, 200);
  EXPECT_EQ(s.level, 200);
  EXPECT_EQ(s.step, 1);
  const int codes[] = {2, 3, 4};
  EXPECT_EQ(adpcm_codes_per_byte(AdpcmKind::FOUR_BIT), codes[0]);
  EXPECT_EQ(adpcm_codes_per_byte(AdpcmKind::TWO_SIX_BIT), codes[1]);
  EXPECT_EQ(adpcm_codes_per_byte(AdpcmKind::TWO_BIT), codes[2]);
}
