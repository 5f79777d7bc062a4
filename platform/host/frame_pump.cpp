#include "platform/host/frame_pump.h"

#include <algorithm>

#include "platform/devices/vga.h"
#include "platform/host/os/host_clock.h"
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

Nanos pump_time(uint64_t frame) { return vga_scan_out_start(vga_frame_start(frame)); }

// The first frame whose scan-out starts at or after `t`.
uint64_t first_frame_from(Nanos t) {
  uint64_t frame = vga_frame_index(t);
  return pump_time(frame) < t ? frame + 1 : frame;
}

void on_frame(void*, Nanos due) {
  int64_t host_before = host_monotonic_ns();
  if (g_pump.fn != nullptr) g_pump.fn(g_pump.context);
  // Scheduled by frame number, so it never drifts; in real time a frame
  // the host took too long to show is skipped, or showing would be all
  // the machine ever did.
  Nanos next = pump_time(g_pump.frame + 1);
  if (clock_mode() == ClockMode::REAL) {
    int64_t spent = host_monotonic_ns() - host_before;
    if (spent > 0) next = std::max(next, due + static_cast<Nanos>(spent));
  }
  g_pump.frame = first_frame_from(next);
  g_pump.event = clock_schedule(pump_time(g_pump.frame), on_frame, nullptr);
}
}  // namespace

void frame_pump_start(FramePumpFn fn, void* context) {
  frame_pump_stop();
  uint64_t frame = first_frame_from(clock_now());
  g_pump = FramePump{fn, context, frame, 0, true};
  g_pump.event = clock_schedule(pump_time(frame), on_frame, nullptr);
}

void frame_pump_stop() {
  if (g_pump.running) clock_cancel(g_pump.event);
  g_pump = FramePump{};
}
