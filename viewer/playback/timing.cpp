#include "viewer/playback/timing.h"

#include "common/format/animation_format.h"
#include "platform/dos/dos.h"
#include "platform/machine/delay.h"

const uint8_t SPEED_TABLE[SPEED_STEPS] = {0, 5, 10, 20, 30, 45, 60, 80, 100, 130, 160, 200, 250};

TimingState timing;

void reset_timing_state() { timing = TimingState{}; }

namespace {
constexpr uint16_t CALIBRATION_MS = 200;
constexpr int32_t HUNDREDTHS_PER_SECOND = 100;
constexpr int32_t HUNDREDTHS_PER_MINUTE = 60 * HUNDREDTHS_PER_SECOND;
constexpr int32_t HUNDREDTHS_PER_HOUR = 60 * HUNDREDTHS_PER_MINUTE;
constexpr int32_t HOURS_PER_DAY = 24;
// The calibration wait in hundredths: the factor is what it should have
// taken over what it took.
constexpr float CALIBRATION_HUNDREDTHS = CALIBRATION_MS / 10.0f;
constexpr float LONGEST_DELAY_MS = 65535.0f;
constexpr uint8_t SLOWEST_SPEED_INDEX = SPEED_STEPS - 1;
}  // namespace

int32_t elapsed_hundredths(const DosTime& t0, const DosTime& t1) {
  int32_t hours = int32_t{t1.hour} - int32_t{t0.hour};
  if (hours < 0) hours += HOURS_PER_DAY;  // the wait crossed midnight
  int32_t elapsed = hours * HUNDREDTHS_PER_HOUR +
                    (int32_t{t1.minute} - t0.minute) * HUNDREDTHS_PER_MINUTE +
                    (int32_t{t1.second} - t0.second) * HUNDREDTHS_PER_SECOND +
                    (int32_t{t1.hundredths} - t0.hundredths);
  return elapsed;
}

void calibrate_delay() {
  DosTime t0 = dos_get_time();
  delay(CALIBRATION_MS);
  DosTime t1 = dos_get_time();
  int32_t elapsed = elapsed_hundredths(t0, t1);
  if (elapsed == 0) elapsed = 1;
  timing.delay_factor = CALIBRATION_HUNDREDTHS / static_cast<float>(elapsed);
}

void corrected_delay(uint16_t nominal_ms) {
  float ms = static_cast<float>(nominal_ms) * timing.delay_factor;
  // A factor from a clock that ran backwards must not turn into a huge wait.
  if (!(ms > 0.0f)) ms = 0.0f;
  if (ms >= LONGEST_DELAY_MS) ms = LONGEST_DELAY_MS;
  delay(static_cast<uint16_t>(ms));
}

void change_speed(int step) {
  switch (step) {
    case SPEED_TO_FASTEST:
      timing.speed_index = 0;
      break;
    case SPEED_FASTER:
      if (timing.speed_index > 0) --timing.speed_index;
      break;
    case SPEED_TO_DEFAULT:
      timing.speed_index = DEFAULT_SPEED_INDEX;
      break;
    case SPEED_SLOWER:
      if (timing.speed_index < SLOWEST_SPEED_INDEX) ++timing.speed_index;
      break;
    case SPEED_TO_SLOWEST:
      timing.speed_index = SLOWEST_SPEED_INDEX;
      break;
    default:
      break;
  }
  // The settings file may have left an index outside the table.
  if (timing.speed_index > SLOWEST_SPEED_INDEX) timing.speed_index = SLOWEST_SPEED_INDEX;
  timing.speed_value = SPEED_TABLE[timing.speed_index];
}

namespace {
// Each step, with the key and the frame-list command that take it.
struct SpeedStep {
  int step;
  uint16_t key;
  uint16_t command;
};
constexpr SpeedStep SPEED_STEP_TABLE[] = {
    {SPEED_FASTER, '+', CMD_SPEED_FASTER},      {SPEED_SLOWER, '-', CMD_SPEED_SLOWER},
    {SPEED_TO_FASTEST, '*', CMD_SPEED_FASTEST}, {SPEED_TO_SLOWEST, '/', CMD_SPEED_SLOWEST},
    {SPEED_TO_DEFAULT, '=', CMD_SPEED_DEFAULT},
};

// The step of the row whose `field` is `value`.
bool step_where(uint16_t SpeedStep::*field, uint16_t value, int& step) {
  for (const SpeedStep& s : SPEED_STEP_TABLE) {
    if (s.*field == value) {
      step = s.step;
      return true;
    }
  }
  return false;
}
}  // namespace

bool speed_command_step(uint16_t code, int& step) {
  return step_where(&SpeedStep::command, code, step);
}

bool speed_key_step(uint16_t key, int& step) { return step_where(&SpeedStep::key, key, step); }
