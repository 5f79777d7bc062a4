#include "platform/host/frame_pump.h"

#include "platform/devices/vga.h"
#include "platform/machine/clock.h"

namespace {
struct FramePump {
  FramePumpFn fn = nullptr;
  void* context = nullptr;
  uint64_t frame = 0;
  EventId event = 0;
  bool running = false;
};
FramePump g_pump;

void on_frame(void*, Nanos) {
  // Rescheduled from the frame number, not from when it ran: no drift.
  ++g_pump.frame;
  g_pump.event = clock_schedule(vga_frame_start(g_pump.frame), on_frame, nullptr);
  if (g_pump.fn != nullptr) g_pump.fn(g_pump.context);
}
}  // namespace

void frame_pump_start(FramePumpFn fn, void* context) {
  frame_pump_stop();
  Nanos now = clock_now();
  uint64_t frame = vga_frame_index(now);
  if (vga_frame_start(frame) < now) ++frame;
  g_pump = FramePump{fn, context, frame, 0, true};
  g_pump.event = clock_schedule(vga_frame_start(frame), on_frame, nullptr);
}

void frame_pump_stop() {
  if (g_pump.running) clock_cancel(g_pump.event);
  g_pump = FramePump{};
}
