#include "platform/host/frame_pump.h"

#include <algorithm>

#include "platform/devices/vga.h"
#include "platform/host/os/host_clock.h"
#include "platform/machine/clock.h"

namespace {
struct FramePump {
  FramePumpFn fn = nullptr;
  void* context = nullptr;
  FramePumpIdle idle;
  uint64_t frame = 0;
  EventId event = 0;
  bool running = false;
  bool parked = false;         // the next frame's pump is off while the host sleeps
  bool input_waiting = false;  // host input came and no pump has taken it yet
};
FramePump g_pump;

Nanos pump_time(uint64_t frame) { return vga_scan_out_start(vga_frame_start(frame)); }

// The first frame whose scan-out starts at or after `t`.
uint64_t first_frame_from(Nanos t) {
  uint64_t frame = vga_frame_index(t);
  return pump_time(frame) < t ? frame + 1 : frame;
}

void on_frame(void*, Nanos due);

void schedule(uint64_t frame) {
  g_pump.frame = frame;
  g_pump.event = clock_schedule(pump_time(frame), on_frame, nullptr);
}

void on_frame(void*, Nanos due) {
  int64_t host_before = host_monotonic_ns();
  g_pump.input_waiting = false;
  if (g_pump.fn != nullptr) g_pump.fn(g_pump.context);
  // Scheduled by frame number, so it never drifts; in real time a frame
  // the host took too long to show is skipped, or showing would be all
  // the machine ever did.
  Nanos next = pump_time(g_pump.frame + 1);
  if (clock_mode() == ClockMode::REAL) {
    int64_t spent = host_monotonic_ns() - host_before;
    if (spent > 0) next = std::max(next, due + static_cast<Nanos>(spent));
  }
  schedule(first_frame_from(next));
}

// While the machine sleeps nothing but an event can change the screen, so
// a pump that would show nothing is not worth a wake-up: it waits for the
// next one (or for input), and comes back for the frame after it.
void park(void*) {
  if (g_pump.parked || g_pump.input_waiting) return;
  if (!g_pump.idle.nothing_to_show(g_pump.context)) return;
  clock_cancel(g_pump.event);
  g_pump.parked = true;
}

bool sleep_on_input(void*, int64_t until_ns) {
  return g_pump.idle.wait_for_input(g_pump.context, until_ns);
}

void wake(void*, bool input) {
  if (input) g_pump.input_waiting = true;
  if (!g_pump.parked) return;
  g_pump.parked = false;
  schedule(first_frame_from(clock_now()));
}
}  // namespace

void frame_pump_start(FramePumpFn fn, void* context, const FramePumpIdle& idle) {
  frame_pump_stop();
  g_pump = FramePump{fn, context, idle, 0, 0, true};
  schedule(first_frame_from(clock_now()));
  if (clock_mode() == ClockMode::REAL && idle.nothing_to_show != nullptr &&
      idle.wait_for_input != nullptr)
    clock_set_sleeper(ClockSleeper{park, sleep_on_input, wake, nullptr});
}

void frame_pump_stop() {
  if (g_pump.running) {
    if (!g_pump.parked) clock_cancel(g_pump.event);
    clock_set_sleeper(ClockSleeper{});
  }
  g_pump = FramePump{};
}
