#pragma once
#include "platform/host_only.h"
// The host side's once-a-frame call: at the start of every frame of the
// virtual VGA, the first moment a picture drawn in the frame before can be
// shown (the same nanosecond the VGA's own video memory check uses).
#include <cstdint>

using FramePumpFn = void (*)(void* context);

// From the next frame start at or after now; replaces an earlier pump.
void frame_pump_start(FramePumpFn fn, void* context);
void frame_pump_stop();
