/*
 * Keeps the interrupt flag and the one callback that delivers interrupts. Turning the flag from
 * off to on runs that callback at once, while a delivery request only sets a shared mark that a
 * port write tests later.
 */
#include "platform/machine/cpu.h"

#include "platform/machine/clock.h"
#include "platform/machine/internal.h"

namespace {
struct CpuState {
  bool interrupts_enabled = true;
  void (*source)() = nullptr;
};
CpuState g_cpu;
}  // namespace

namespace machine_internal {
void deliver_interrupts() {
  // Cleared before the source runs, so a request made during delivery survives it.
  g_delivery_requested = false;
  if (g_cpu.interrupts_enabled && g_cpu.source != nullptr) g_cpu.source();
}
}  // namespace machine_internal

void cpu_reset() { g_cpu = CpuState{}; }

void cpu_cli() { g_cpu.interrupts_enabled = false; }

void cpu_sti() {
  bool was = g_cpu.interrupts_enabled;
  g_cpu.interrupts_enabled = true;
  if (!was) machine_internal::deliver_interrupts();
}

bool cpu_interrupts_enabled() { return g_cpu.interrupts_enabled; }

bool cpu_save_and_disable() {
  bool was = g_cpu.interrupts_enabled;
  g_cpu.interrupts_enabled = false;
  return was;
}

void cpu_restore(bool enabled) {
  if (enabled)
    cpu_sti();
  else
    cpu_cli();
}

void cpu_set_interrupt_source(void (*deliver)()) { g_cpu.source = deliver; }

void cpu_request_delivery() { machine_internal::g_delivery_requested = true; }
