#pragma once
#include "platform/host_only.h"
// The host side's once-a-frame call: as the scan-out of every frame of the
// virtual VGA starts (at the end of its retrace), the first moment a
// picture drawn since the last one can be shown (the same nanosecond the
// VGA's own video memory check uses).
#include <cstdint>

using FramePumpFn = void (*)(void* context);

// From the next scan-out start at or after now; replaces an earlier pump.
void frame_pump_start(FramePumpFn fn, void* context);
void frame_pump_stop();
