#include "platform/audio/analog_stage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// A fourth-order Butterworth low-pass: two sections of these Q values.
constexpr std::array<double, 2> BUTTERWORTH_Q = {0.5411961001461970, 1.3065629648763766};
// The highest corner, as a share of the output rate: above it the mixer's
// own band-limiting is all there is to do.
constexpr double HIGHEST_CORNER_SHARE = 0.4;
// Below this a decaying state is zero (and never turns denormal).
constexpr double SILENT = 1e-30;

double settle(double v) { return std::fabs(v) < SILENT ? 0.0 : v; }
}  // namespace

double AnalogStage::Section::run(double x) {
  const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
  x2 = x1;
  x1 = x;
  y2 = y1;
  y1 = settle(y);
  return y;
}

AnalogStage::AnalogStage(double output_rate_hz, double high_pass_hz)
    : output_rate_hz_(output_rate_hz),
      high_pass_pole_(std::exp(-2.0 * std::numbers::pi * high_pass_hz / output_rate_hz)) {}

void AnalogStage::set_low_pass(double corner_hz) {
  const double highest = HIGHEST_CORNER_SHARE * output_rate_hz_;
  low_pass_on_ = corner_hz > 0.0 && corner_hz < highest;
  if (!low_pass_on_) return;
  // Bilinear transform, the corner prewarped so that it lands where asked.
  const double k = std::tan(std::numbers::pi * corner_hz / output_rate_hz_);
  for (size_t i = 0; i < low_pass_.size(); ++i) {
    Section& s = low_pass_[i];
    const double norm = 1.0 / (1.0 + k / BUTTERWORTH_Q[i] + k * k);
    s.b0 = k * k * norm;
    s.b1 = 2.0 * s.b0;
    s.b2 = s.b0;
    s.a1 = 2.0 * (k * k - 1.0) * norm;
    s.a2 = (1.0 - k / BUTTERWORTH_Q[i] + k * k) * norm;
  }
}

double AnalogStage::process(double level) {
  double v = level;
  if (low_pass_on_) {
    for (Section& s : low_pass_) v = s.run(v);
  } else {
    // The sections follow the level, so that switching them on later
    // starts from where the sound stands.
    for (Section& s : low_pass_) {
      s.x2 = s.x1 = s.y2 = s.y1 = v;
    }
  }
  high_pass_out_ = settle(v - high_pass_in_ + high_pass_pole_ * high_pass_out_);
  high_pass_in_ = v;
  return high_pass_out_;
}
