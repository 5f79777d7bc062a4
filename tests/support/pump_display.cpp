/*
 * Plugs a PumpDisplay into the frame pump: a draw event sets `changed`, and the next pump call
 * records the machine time, spends host time on the change and clears it. The idle pair tells the
 * pump when there is nothing to show and sleeps on the host clock.
 */
#include "tests/support/pump_display.h"

#include "platform/devices/vga.h"
#include "platform/host/frame_pump.h"
#include "platform/host/os/host_clock.h"

namespace {
void pump(void* context) {
  auto* d = static_cast<PumpDisplay*>(context);
  d->pump_times.push_back(clock_now());
  if (d->changed && d->show_ns > 0) host_sleep_until(host_monotonic_ns() + d->show_ns);
  d->changed = false;
}

bool nothing_to_show(void* context) { return !static_cast<PumpDisplay*>(context)->changed; }

bool wait_for_input(void* context, int64_t until_ns) {
  auto* d = static_cast<PumpDisplay*>(context);
  // Input due exactly at `until_ns` is left for a later wait, and input is reported once.
  bool input = d->input_at_ns != 0 && !d->input_given && d->input_at_ns < until_ns;
  host_sleep_until(input ? d->input_at_ns : until_ns);
  if (input) d->input_given = true;
  return input;
}
}  // namespace

void pump_display_start(PumpDisplay& display) {
  frame_pump_start(pump, &display, FramePumpIdle{nothing_to_show, wait_for_input});
}

void pump_display_draw(void* display, Nanos) { static_cast<PumpDisplay*>(display)->changed = true; }

Nanos first_scan_out_from(Nanos t) {
  uint64_t k = vga_frame_index(t);
  Nanos at = vga_scan_out_start(vga_frame_start(k));
  // The scan-out of the frame holding `t` may have begun before `t`.
  return at >= t ? at : vga_scan_out_start(vga_frame_start(k + 1));
}
