#pragma once
#include "platform/host_only.h"
// The host side's once-a-frame call: as the scan-out of every frame of the
// virtual VGA starts (at the end of its retrace), the first moment a
// picture drawn since the last one can be shown (the same nanosecond the
// VGA's own video memory check uses).
#include <cstdint>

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
