#pragma once
// The processor state that handlers and services see.
#include <cstdint>

// Registers passed to and from interrupt handlers and driver entries.
struct CpuRegs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0;
  bool carry = false;
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  uint8_t bl() const { return static_cast<uint8_t>(bx & 0xFF); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx & 0xFF); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx & 0xFF); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
};

// The interrupt flag. Enabling it is a safe point: pending interrupts run.
void cpu_cli();
void cpu_sti();
bool cpu_interrupts_enabled();
// pushf/cli ... popf: returns the previous state of the flag.
bool cpu_save_and_disable();
void cpu_restore(bool enabled);

// The interrupt controller's delivery of requested lines; run when the flag
// is enabled and at the safe point after cpu_request_delivery.
void cpu_set_interrupt_source(void (*deliver)());
// A line was raised, unmasked or acknowledged: try delivery at the next safe point.
void cpu_request_delivery();
// Fresh processor: interrupts enabled, no source (machine boot).
void cpu_reset();
