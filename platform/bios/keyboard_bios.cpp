#include "platform/bios/keyboard_bios.h"

#include "platform/devices/keyboard.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace {
constexpr Nanos BIOS_CALL_COST = 3 * NS_PER_US;
}

uint16_t bios_read_key() {
  safe_point(BIOS_CALL_COST);
  while (!keyboard_has_key()) {
    // Nothing scheduled means nothing could ever bring a key either; what a
    // device still plays out is heard to its end first.
    if (keyboard_waits_in_vain() || clock_next_due() == NEVER) machine_power_off();
    clock_wait_next_event();
  }
  return keyboard_pop();
}

bool bios_key_available() {
  poll_point(BIOS_CALL_COST);
  return keyboard_has_key();
}
