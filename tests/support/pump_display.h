#pragma once
// A display for the frame pump's tests, on whatever host clock is in use:
// it records when it was pumped, takes host time to show a change, and
// sleeps on input of its own as a window does.
#include <cstdint>
#include <vector>

#include "platform/machine/clock.h"

struct PumpDisplay {
  bool changed = false;
  int64_t show_ns = 0;      // how long showing a change takes the host
  int64_t input_at_ns = 0;  // host time at which input comes; 0: none
  bool input_given = false;
  std::vector<Nanos> pump_times;
};

// The pump at every scan-out, and what sleeps on the display's input.
void pump_display_start(PumpDisplay& display);
// An event that draws on the display's screen.
void pump_display_draw(void* display, Nanos due);

// The first scan-out start at or after `t`.
Nanos first_scan_out_from(Nanos t);
