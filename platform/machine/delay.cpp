#include "platform/machine/delay.h"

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
