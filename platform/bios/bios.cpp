#include "platform/bios/bios.h"

#include "platform/devices/pic.h"
#include "platform/devices/pit.h"
#include "platform/host/os/host_clock.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "platform/machine/vectors.h"

namespace {
constexpr uint8_t TIMER_VECTOR = 0x08;
constexpr uint8_t USER_TICK_VECTOR = 0x1C;
constexpr uint8_t PIT_CHANNEL0_SQUARE_LOHI = 0x36;

constexpr FarPtr TICK_COUNT{BIOS_DATA_SEGMENT, BIOS_TICK_OFFSET};
constexpr FarPtr MIDNIGHT_FLAG{BIOS_DATA_SEGMENT, BIOS_MIDNIGHT_OFFSET};

// When the handler last counted a tick.
struct TickRecord {
  Nanos counted_at = 0;
  bool known = false;
};
TickRecord g_tick;

// The BIOS's own handlers, to tell whether a program took the timer over.
FarPtr g_timer_entry = NULL_FAR;
FarPtr g_iret_entry = NULL_FAR;

void iret_handler(CpuRegs&) {}

void timer_handler(CpuRegs& regs) {
  uint32_t ticks = mem_read32(TICK_COUNT) + 1;
  if (ticks >= BIOS_TICKS_PER_DAY) {
    ticks = 0;
    mem_write8(MIDNIGHT_FLAG, 1);
  }
  mem_write32(TICK_COUNT, ticks);
  g_tick = TickRecord{clock_now(), true};
  raise_interrupt(USER_TICK_VECTOR, regs);
  port_out8(PIC_COMMAND_PORT, PIC_EOI);
}

// The other hardware lines: acknowledged and otherwise ignored, so an
// unexpected interrupt never leaves its line in service.
void irq_handler(CpuRegs&) { port_out8(PIC_COMMAND_PORT, PIC_EOI); }

// With the BIOS's own timer handler and nothing on the user tick, a tick
// only counts: the count and the DOS clock are read at platform calls,
// which run every tick due before they answer.
bool ticks_only_counted() {
  return vector_get(TIMER_VECTOR) == g_timer_entry && vector_get(USER_TICK_VECTOR) == g_iret_entry;
}

uint32_t ticks_since_local_midnight() {
  uint64_t ns = host_local_time_of_day_ns();
  return static_cast<uint32_t>(
      (ns / NS_PER_S * PIT_INPUT_HZ + ns % NS_PER_S * PIT_INPUT_HZ / NS_PER_S) /
      PIT_CLOCKS_PER_BIOS_TICK % BIOS_TICKS_PER_DAY);
}
}  // namespace

void bios_boot() {
  FarPtr iret = register_native(iret_handler);
  g_iret_entry = iret;
  for (int v = 0; v < 256; ++v) vector_set(static_cast<uint8_t>(v), iret);
  FarPtr irq = register_native(irq_handler);
  for (int line = 1; line < 8; ++line)
    vector_set(static_cast<uint8_t>(PIC_VECTOR_BASE + line), irq);
  g_timer_entry = register_native(timer_handler);
  vector_set(TIMER_VECTOR, g_timer_entry);
  pit_set_channel0_unobserved_query(ticks_only_counted);

  int64_t start = machine_config().start_ticks;
  uint32_t ticks =
      start >= 0 ? static_cast<uint32_t>(start % BIOS_TICKS_PER_DAY) : ticks_since_local_midnight();
  mem_write32(TICK_COUNT, ticks);
  g_tick = TickRecord{clock_now(), true};
  mem_write8(MIDNIGHT_FLAG, 0);

  port_out8(PIT_COMMAND_PORT, PIT_CHANNEL0_SQUARE_LOHI);
  port_out8(PIT_CHANNEL0_PORT, 0);
  port_out8(PIT_CHANNEL0_PORT, 0);
}

uint32_t bios_tick_count() { return mem_read32(TICK_COUNT); }

Nanos bios_time_into_tick() {
  if (!g_tick.known) return 0;
  Nanos now = clock_now();
  if (now < g_tick.counted_at) return 0;
  Nanos into = now - g_tick.counted_at;
  return into < BIOS_TICK_NS ? into : BIOS_TICK_NS - 1;
}
