/*
 * Checks a function number, passes the call to the playing, recording or set-up code and returns
 * its 16-bit answer. The port and interrupt line are to be set before VD_INIT; functions numbered
 * above it are refused until driver_ready is set.
 */
#include "viewer/sound/voicedrv/voice_driver.h"

#include <bit>

#include "platform/machine/cpu.h"
#include "platform/machine/memory.h"
#include "viewer/sound/card_ports.h"
#include "viewer/sound/voicedrv/driver_init.h"
#include "viewer/sound/voicedrv/driver_state.h"
#include "viewer/sound/voicedrv/hardware_access.h"
#include "viewer/sound/voicedrv/output_engine.h"
#include "viewer/sound/voicedrv/recording.h"

namespace {

// Base ports 0x210 to 0x260: the port turned right by four bits.
constexpr uint16_t LOWEST_PORT_CODE = 0x21;
constexpr uint16_t HIGHEST_PORT_CODE = 0x26;
constexpr int PORT_CODE_ROTATION = 4;

uint16_t set_port(uint16_t port) {
  // Low digits that are not zero turn up at the top and fail the range test: 0x220 becomes 0x0022,
  // but 0x225 becomes 0x5022.
  const uint16_t code = std::rotr(port, PORT_CODE_ROTATION);
  if (code < LOWEST_PORT_CODE || code > HIGHEST_PORT_CODE) return VD_REFUSED;
  driver.driver_port = port;
  return 0;
}

uint16_t set_irq(uint16_t line) {
  const auto low = static_cast<uint8_t>(line & 0xFF);
  if (low != 2 && low != 3 && low != 5 && low != 7) return VD_REFUSED;
  driver.driver_irq = low;
  return 0;
}

uint16_t speaker(uint16_t on) {
  vd_dsp_write_wait((on & 0xFF) != 0 ? DSP_SPEAKER_ON : DSP_SPEAKER_OFF);
  return 0;
}

// The word is cleared before the driver takes it, and must stay valid as long as set_status may
// write to it.
uint16_t set_status_word(FarPtr word) {
  mem_write16(word, 0);
  driver.status_pointer = word;
  return 0;
}

uint16_t terminate() {
  vd_stop();
  vd_dsp_write_wait(DSP_SPEAKER_OFF);
  return 0;
}

uint16_t set_callback(FarPtr routine) {
  // Keeps the interrupt handler from calling through a half-changed pointer.
  const bool was = cpu_save_and_disable();
  driver.block_callback = routine;
  cpu_restore(was);
  return routine.offset;
}

uint16_t dispatch(uint16_t function, const VoiceDriverArgs& args) {
  if (function >= VD_FUNCTION_COUNT) return VD_REFUSED;
  if (function > VD_INIT && driver.driver_ready == 0) return VD_REFUSED;
  switch (function) {
    case VD_VERSION:
      return DRIVER_VERSION;
    case VD_SET_PORT:
      return set_port(args.value);
    case VD_SET_IRQ:
      return set_irq(args.value);
    case VD_INIT:
      return vd_init();
    case VD_SPEAKER:
      return speaker(args.value);
    case VD_SET_STATUS:
      return set_status_word(args.pointer);
    case VD_OUTPUT:
      return vd_output(args.pointer, args.length);
    case VD_INPUT:
      return vd_input(args.value, args.length, args.pointer);
    case VD_STOP:
      return vd_stop();
    case VD_TERMINATE:
      return terminate();
    case VD_PAUSE:
      return vd_pause();
    case VD_CONTINUE:
      return vd_continue();
    case VD_BREAK_LOOP:
      return vd_break_loop(args.value);
    // VD_SET_CALLBACK is the one number left, as larger ones were refused above.
    default:
      return set_callback(args.pointer);
  }
}

}  // namespace

uint16_t voice_driver(uint16_t function, const VoiceDriverArgs& args) {
  // Functions may switch interrupts on or off; the caller gets its own setting back.
  const bool was = cpu_interrupts_enabled();
  const uint16_t result = dispatch(function, args);
  cpu_restore(was);
  return result;
}
