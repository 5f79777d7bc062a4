#pragma once
#include "platform/host_only.h"
// What a sound card's analog output does to its DAC's held samples before
// they reach the speakers: a reconstruction low-pass whose corner follows
// the rate the DAC runs at, taking away the images of each held sample,
// and a coupling capacitor's slow high-pass, which lets a DC step through
// as a dull thump that fades, not as a click. Runs at the mixer's output
// rate, one level a sample.
#include <array>

class AnalogStage {
 public:
  AnalogStage(double output_rate_hz, double high_pass_hz);
  // From the next sample on, the low-pass has its corner at `corner_hz`
  // (none at 0); capped below the output's own band.
  void set_low_pass(double corner_hz);
  // The output for the DAC's next level.
  double process(double level);

 private:
  // One second-order section, direct form I: its history stays meaningful
  // when the corner moves.
  struct Section {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x);
  };
  double output_rate_hz_;
  bool low_pass_on_ = false;
  std::array<Section, 2> low_pass_;
  double high_pass_pole_;
  double high_pass_in_ = 0.0;
  double high_pass_out_ = 0.0;
};
