#pragma once
// Playback speed and the calibrated millisecond wait.
#include <cstdint>

constexpr int SPEED_STEPS = 13;
constexpr uint8_t DEFAULT_SPEED_INDEX = 8;
extern const uint8_t SPEED_TABLE[SPEED_STEPS];

struct TimingState {
  uint8_t speed_index = DEFAULT_SPEED_INDEX;
  uint8_t speed_value = 100;  // SPEED_TABLE[DEFAULT_SPEED_INDEX]
  float delay_factor = 1.0f;
};
extern TimingState timing;
void reset_timing_state();

struct DosTime;
// Hundredths of a second from t0 to t1; a later hour below the earlier one
// means the wait crossed midnight.
int32_t elapsed_hundredths(const DosTime& t0, const DosTime& t1);
void calibrate_delay();
void corrected_delay(uint16_t nominal_ms);
// change_speed's steps through SPEED_TABLE (index 0, no delay, is fastest).
constexpr int SPEED_TO_FASTEST = -2;
constexpr int SPEED_FASTER = -1;
constexpr int SPEED_TO_DEFAULT = 0;
constexpr int SPEED_SLOWER = 1;
constexpr int SPEED_TO_SLOWEST = 2;
void change_speed(int step);
// The change_speed step of a speed command of the frame list; false for
// every other code.
bool speed_command_step(uint16_t code, int& step);
// The change_speed step of a speed key (+ - * / =, the browser's and the
// player's alike); false for every other key.
bool speed_key_step(uint16_t key, int& step);
