/*
 * Programs timer channel 2 for the pitch, joins it to the speaker, waits and cuts it off again; a
 * pitch of 0 is a silent pause of the same length.
 */
#include "viewer/textui/beep.h"

#include "platform/machine/ports.h"
#include "viewer/playback/timing.h"

namespace {

constexpr uint16_t TIMER_COMMAND_PORT = 0x43;
constexpr uint16_t TIMER_CHANNEL2_PORT = 0x42;
constexpr uint16_t SPEAKER_CONTROL_PORT = 0x61;
// Channel 2, low then high byte, mode 3 (square wave), binary.
constexpr uint8_t CHANNEL2_SQUARE_WAVE = 0xB6;
constexpr uint8_t SPEAKER_GATE_AND_DATA = 0x03;
constexpr uint32_t TIMER_INPUT_HZ = 1193180;
// A divisor of 0 loads the longest period, 65536 clocks.
constexpr uint32_t LARGEST_DIVISOR = 0xFFFF;
constexpr uint32_t LOW_BYTE = 0xFF;
constexpr int BYTE_BITS = 8;

}  // namespace

void beep(uint16_t hz, uint16_t nominal_ms) {
  if (hz == 0) {
    corrected_delay(nominal_ms);
    return;
  }
  // 1000 Hz gives 1193, sent as 0xA9 then 0x04. At 18 Hz or less the divisor exceeds 16 bits and
  // the longest period is used.
  uint32_t divisor = TIMER_INPUT_HZ / hz;
  if (divisor > LARGEST_DIVISOR) divisor = 0;
  port_out8(TIMER_COMMAND_PORT, CHANNEL2_SQUARE_WAVE);
  port_out8(TIMER_CHANNEL2_PORT, static_cast<uint8_t>(divisor & LOW_BYTE));
  port_out8(TIMER_CHANNEL2_PORT, static_cast<uint8_t>(divisor >> BYTE_BITS));
  // The port's other bits serve other purposes, so they are read and written back.
  port_out8(SPEAKER_CONTROL_PORT,
            static_cast<uint8_t>(port_in8(SPEAKER_CONTROL_PORT) | SPEAKER_GATE_AND_DATA));
  corrected_delay(nominal_ms);
  port_out8(SPEAKER_CONTROL_PORT,
            static_cast<uint8_t>(port_in8(SPEAKER_CONTROL_PORT) & ~SPEAKER_GATE_AND_DATA));
}
