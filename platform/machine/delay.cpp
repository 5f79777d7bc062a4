#include "platform/machine/delay.h"

#include <algorithm>

namespace {
struct DelayWatch {
  DelayObserver observer = nullptr;
  void* context = nullptr;
};
DelayWatch g_watch;
}  // namespace

void delay_observe(DelayObserver observer, void* context) { g_watch = {observer, context}; }

void delay(uint16_t ms) {
  // Even a wait of 0 is a call into the run-time: a program that makes it
  // between two key polls is working, not waiting.
  safe_point(0);
  if (g_watch.observer != nullptr) g_watch.observer(g_watch.context, ms, clock_now());
  if (ms == 0) return;
  clock_wait_until(clock_now() + ms * NS_PER_MS);
}

void delay_passes(uint32_t passes) {
  safe_point(0);
  clock_wait_until(clock_now() + static_cast<Nanos>(passes) * LOOP_PASS_NS);
}

uint32_t delay_passes_until(uint32_t passes, LoopCondition done, const void* context) {
  safe_point(0);
  const Nanos start = clock_now();
  const Nanos deadline = start + static_cast<Nanos>(passes) * LOOP_PASS_NS;
  while (!done(context)) {
    if (clock_now() >= deadline) return passes;
    // Nothing but an event can change the condition: wait for the next one
    // (at least one pass, so that a due event runs), not past the deadline.
    clock_wait_until(std::min(deadline, std::max(clock_next_due(), clock_now() + LOOP_PASS_NS)));
  }
  return static_cast<uint32_t>((clock_now() - start) / LOOP_PASS_NS);
}
