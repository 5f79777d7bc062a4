#pragma once
#include "platform/host_only.h"
// The host side's once-a-frame call: as the scan-out of every frame of the
// virtual VGA starts (at the end of its retrace), the first moment a
// picture drawn since the last one can be shown (the same nanosecond the
// VGA's own video memory check uses). In real time, once showing takes
// the host a while, also that long ahead of each scan-out (at most
// FRAME_PUMP_MOST_LEAD_NS), so a picture drawn by then is on the host's
// screen as its frame starts.
#include <cstdint>

#include "platform/machine/clock.h"

constexpr Nanos FRAME_PUMP_MOST_LEAD_NS = 5 * NS_PER_MS;

using FramePumpFn = void (*)(void* context);

// A display that can tell when a pump would do nothing, and sleep until its
// own input comes. In real time the pump then skips the frames that would
// find nothing new while the machine sleeps, and the host sleeps on that
// input instead of waking at every frame.
struct FramePumpIdle {
  // True when the screen holds nothing the display has not shown.
  bool (*nothing_to_show)(void* context) = nullptr;
  // Sleeps to the host monotonic time `until_ns` or less; true when input
  // came (or waits to be taken).
  bool (*wait_for_input)(void* context, int64_t until_ns) = nullptr;
};

// From the next scan-out start at or after now; replaces an earlier pump.
void frame_pump_start(FramePumpFn fn, void* context, const FramePumpIdle& idle = {});
void frame_pump_stop();
