#include "platform/host/frame_pump.h"

#include <algorithm>

#include "platform/devices/vga.h"
#include "platform/host/os/host_clock.h"
#include "platform/machine/clock.h"

namespace {
// In real time the pump also runs ahead of each scan-out by about as long
// as showing takes, so a picture drawn before then is on the host's screen
// as its frame starts; the pump at the scan-out itself still shows what
// came later. The head start follows the longest of the last few pumps,
// with a margin for the host's late wake-ups and the display's own delays.
// A show shorter than a wake-up's own cost needs no head start.
constexpr Nanos LEAST_LEAD_NS = 250 * 1000;
constexpr Nanos LEAD_MARGIN_NS = NS_PER_MS;
constexpr int LEAD_PUMPS = 8;

struct FramePump {
  FramePumpFn fn = nullptr;
  void* context = nullptr;
  FramePumpIdle idle;
  uint64_t frame = 0;
  bool ahead = false;  // the scheduled pump is the one ahead of `frame`'s scan-out
  EventId event = 0;
  bool running = false;
  bool parked = false;         // the next frame's pump is off while the host sleeps
  bool input_waiting = false;  // host input came and no pump has taken it yet
  Nanos spent[LEAD_PUMPS] = {};
  int next_spent = 0;
};
FramePump g_pump;

Nanos scan_out(uint64_t frame) { return vga_scan_out_start(vga_frame_start(frame)); }

Nanos lead() {
  if (clock_mode() != ClockMode::REAL) return 0;
  Nanos longest = *std::max_element(g_pump.spent, g_pump.spent + LEAD_PUMPS);
  return longest < LEAST_LEAD_NS ? 0 : std::min(longest + LEAD_MARGIN_NS, FRAME_PUMP_MOST_LEAD_NS);
}

struct Slot {
  uint64_t frame = 0;
  bool ahead = false;
  Nanos at = 0;
};

// The first pump at or after `t`: ahead of a frame's scan-out, or at it.
Slot first_slot_from(Nanos t) {
  const Nanos head_start = lead();
  uint64_t frame = vga_frame_index(t);
  if (scan_out(frame) < t) ++frame;
  if (head_start > 0 && scan_out(frame) >= t + head_start)
    return {frame, true, scan_out(frame) - head_start};
  return {frame, false, scan_out(frame)};
}

void on_frame(void*, Nanos due);

void schedule(const Slot& slot) {
  g_pump.frame = slot.frame;
  g_pump.ahead = slot.ahead;
  g_pump.event = clock_schedule(slot.at, on_frame, nullptr);
}

void on_frame(void*, Nanos due) {
  int64_t host_before = host_monotonic_ns();
  g_pump.input_waiting = false;
  // Ahead of its frame the picture is taken as it stands; the frame's own
  // memory check would come only at the scan-out.
  if (g_pump.ahead) vga_check_memory();
  if (g_pump.fn != nullptr) g_pump.fn(g_pump.context);
  // Scheduled by frame number, so it never drifts; in real time a frame
  // the host took too long to show is skipped, or showing would be all
  // the machine ever did.
  Nanos next = g_pump.ahead ? scan_out(g_pump.frame) : scan_out(g_pump.frame) + 1;
  if (clock_mode() == ClockMode::REAL) {
    auto spent = static_cast<Nanos>(std::max<int64_t>(host_monotonic_ns() - host_before, 0));
    g_pump.spent[g_pump.next_spent] = spent;
    g_pump.next_spent = (g_pump.next_spent + 1) % LEAD_PUMPS;
    next = std::max(next, due + spent);
  }
  schedule(first_slot_from(next));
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
  schedule(first_slot_from(clock_now()));
}
}  // namespace

void frame_pump_start(FramePumpFn fn, void* context, const FramePumpIdle& idle) {
  frame_pump_stop();
  g_pump = FramePump{};
  g_pump.fn = fn;
  g_pump.context = context;
  g_pump.idle = idle;
  g_pump.running = true;
  schedule(first_slot_from(clock_now()));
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
