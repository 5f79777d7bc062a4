/*
 * Holds the one record that playing, recording and interrupt code share, beginning with defaults.
 */
#include "viewer/sound/voicedrv/driver_state.h"

#include "platform/machine/heap.h"

DriverState driver;

void reset_driver_state() { driver = DriverState{}; }

FarPtr internal_status_address() {
  if (driver.internal_status.is_null()) driver.internal_status = static_alloc(sizeof(uint16_t));
  return driver.internal_status;
}
