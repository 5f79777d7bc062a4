#pragma once
#include "platform/host_only.h"
// The band-limited impulse that a level step is drawn with: a Kaiser-windowed
// sinc, cut off below 20 kHz at a 48 kHz output, tabulated at fine phases so
// that a step between two output samples lands at its exact time.
#include <cstdint>

// Output samples one impulse spans; the impulse is centred half of it after
// the step, so the output lags the input by BLEP_DELAY_SAMPLES.
constexpr int BLEP_TAPS = 48;
constexpr int BLEP_DELAY_SAMPLES = BLEP_TAPS / 2;
// Phases tabulated between two output samples (interpolated in between).
constexpr int BLEP_PHASES = 512;

// The impulse's taps for a step `phase` / BLEP_PHASES of a sample after an
// output sample, each row summing to exactly 1; rows 0 to BLEP_PHASES.
const float* blep_row(int phase);
