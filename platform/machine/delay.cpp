#include "platform/machine/delay.h"

#include "platform/machine/clock.h"

void delay(uint16_t ms) {
  // Even a wait of 0 is a call into the run-time: a program that makes it
  // between two key polls is working, not waiting.
  safe_point(0);
  if (ms == 0) return;
  clock_wait_until(clock_now() + ms * NS_PER_MS);
}
