/*
 * Ties far addresses to native functions. register_native hands out an address, vector_set stores
 * it in the machine's memory, and raise_interrupt reads it back and finds the function in the
 * host-side registry.
 */
#include "platform/machine/vectors.h"

#include <vector>

#include "platform/machine/memory.h"

namespace {
// Native handlers sit at F000:0100, F000:0104, ... in the ROM area, where no
// program data lives. The registry is host-side and survives a reboot, so a
// handler keeps its address.
constexpr uint16_t NATIVE_SEGMENT = 0xF000;
constexpr uint32_t NATIVE_BASE = 0xF0100;
constexpr uint32_t NATIVE_STRIDE = 4;
constexpr size_t NATIVE_MAX = (0x100000 - NATIVE_BASE) / NATIVE_STRIDE;

std::vector<NativeHandler> g_natives;

// Works on the linear address, so any segment and offset pair for the same byte finds the handler.
// F000:0104 gives index 1; F000:0102 falls between slots and gives null.
NativeHandler native_at(FarPtr p) {
  uint32_t lin = linear_address(p);
  if (lin < NATIVE_BASE || (lin - NATIVE_BASE) % NATIVE_STRIDE != 0) return nullptr;
  size_t index = (lin - NATIVE_BASE) / NATIVE_STRIDE;
  return index < g_natives.size() ? g_natives[index] : nullptr;
}
}  // namespace

FarPtr register_native(NativeHandler handler) {
  size_t index = 0;
  while (index < g_natives.size() && g_natives[index] != handler) ++index;
  if (index == g_natives.size()) {
    if (index >= NATIVE_MAX) return NULL_FAR;
    g_natives.push_back(handler);
  }
  return FarPtr{NATIVE_SEGMENT,
                static_cast<uint16_t>(NATIVE_BASE - 0xF0000 + index * NATIVE_STRIDE)};
}

FarPtr vector_get(uint8_t number) {
  // An entry holds the offset word, then the segment word: vector 0x21 has them at 0x84 and 0x86.
  FarPtr slot{0, static_cast<uint16_t>(number * 4)};
  return FarPtr{mem_read16(FarPtr{0, static_cast<uint16_t>(slot.offset + 2)}), mem_read16(slot)};
}

void vector_set(uint8_t number, FarPtr handler) {
  uint16_t at = static_cast<uint16_t>(number * 4);
  mem_write16(FarPtr{0, at}, handler.offset);
  mem_write16(FarPtr{0, static_cast<uint16_t>(at + 2)}, handler.segment);
}

void call_interrupt_handler(FarPtr handler, CpuRegs& regs) {
  NativeHandler fn = native_at(handler);
  if (fn == nullptr) return;
  bool was = cpu_save_and_disable();
  fn(regs);
  // If the flag was on, this goes through cpu_sti, so interrupts held back while fn ran are
  // delivered before the caller continues.
  cpu_restore(was);
}

void call_far(FarPtr entry, CpuRegs& regs) {
  NativeHandler fn = native_at(entry);
  if (fn != nullptr) fn(regs);
}

void raise_interrupt(uint8_t number, CpuRegs& regs) {
  call_interrupt_handler(vector_get(number), regs);
}
