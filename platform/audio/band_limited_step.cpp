#include "platform/audio/band_limited_step.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {
// Cut-off as a fraction of the output rate: 19 kHz at 48 kHz, with the
// window's transition band ending before the rate's half.
constexpr double CUTOFF = 19000.0 / 48000.0;
// About 90 dB of stop-band attenuation.
constexpr double KAISER_BETA = 9.0;
// The impulse's half width: one sample short of the taps, so that every
// phase's taps hold all of it.
constexpr double HALF_WIDTH = BLEP_TAPS / 2.0 - 1.0;
// Simpson steps per tap when the impulse is integrated over a sample.
constexpr int STEPS_PER_TAP = 32;

// Modified Bessel function of the first kind, order 0 (power series).
double bessel_i0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 64 && term > sum * 1e-17; ++k) {
    double half = x / (2.0 * k);
    term *= half * half;
    sum += term;
  }
  return sum;
}

double kaiser(double x, double half_width) {
  double r = x / half_width;
  if (r <= -1.0 || r >= 1.0) return 0.0;
  return bessel_i0(KAISER_BETA * std::sqrt(1.0 - r * r)) / bessel_i0(KAISER_BETA);
}

double windowed_sinc(double x) {
  double arg = 2.0 * CUTOFF * x;
  double sinc = arg == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
  return 2.0 * CUTOFF * sinc * kaiser(x, HALF_WIDTH);
}

// The impulse's area over [a, a + 1]: what one output sample gains of the
// step, so the step's samples are those of a band-limited step itself.
double area_over_sample(double a) {
  constexpr double h = 1.0 / STEPS_PER_TAP;
  double sum = windowed_sinc(a) + windowed_sinc(a + 1.0);
  for (int i = 1; i < STEPS_PER_TAP; ++i)
    sum += (i % 2 == 1 ? 4.0 : 2.0) * windowed_sinc(a + i * h);
  return sum * h / 3.0;
}

std::vector<float> make_table() {
  std::vector<float> table(static_cast<size_t>(BLEP_PHASES + 1) * BLEP_TAPS);
  for (int p = 0; p <= BLEP_PHASES; ++p) {
    // Tap j is output sample j + 1 after the one before the step; it takes
    // the impulse over the sample before it, whose centre lies
    // BLEP_DELAY_SAMPLES after the step.
    double offset = static_cast<double>(p) / BLEP_PHASES;
    std::vector<double> taps(BLEP_TAPS);
    double sum = 0.0;
    for (int j = 0; j < BLEP_TAPS; ++j) {
      taps[static_cast<size_t>(j)] = area_over_sample(j - offset - BLEP_DELAY_SAMPLES);
      sum += taps[static_cast<size_t>(j)];
    }
    // Each row adds up to one whole step, so a level reached is held exactly.
    for (int j = 0; j < BLEP_TAPS; ++j)
      table[static_cast<size_t>(p * BLEP_TAPS + j)] =
          static_cast<float>(taps[static_cast<size_t>(j)] / sum);
  }
  return table;
}
}  // namespace

const float* blep_row(int phase) {
  static const std::vector<float> table = make_table();
  return &table[static_cast<size_t>(phase * BLEP_TAPS)];
}
