#include "platform/machine/delay.h"

#include "platform/machine/clock.h"

void delay(uint16_t ms) {
  if (ms == 0) return;
  // Bring the clock to the present first, so a real-time wait starts now.
  safe_point(0);
  clock_wait_until(clock_now() + ms * NS_PER_MS);
}
