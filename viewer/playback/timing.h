#pragma once
// Playback speed and the calibrated millisecond wait.
#include <cstdint>

constexpr int SPEED_STEPS = 13;
constexpr uint8_t DEFAULT_SPEED_INDEX = 8;
extern const uint8_t SPEED_TABLE[SPEED_STEPS];

struct TimingState {
  uint8_t speed_index = DEFAULT_SPEED_INDEX;
  uint8_t speed_value = 100;
  float delay_factor = 1.0f;
};
extern TimingState timing;
void reset_timing_state();

void calibrate_delay();
void corrected_delay(uint16_t nominal_ms);
void change_speed(int step);
