/*
 * Holds the megabyte as one flat host array, indexed by the linear address of a far pointer.
 * Single values wrap at the end, while block operations are cut short there. The write functions
 * store first and then report to one optional watch, so an observer that reads memory finds the
 * new bytes.
 */
#include "platform/machine/memory.h"

#include <cstring>

namespace {
uint8_t g_memory[MEMORY_SIZE + 4];  // slack so a 32-bit read at the very end stays inside

struct WriteWatch {
  MemoryWriteObserver observer = nullptr;
  void* context = nullptr;
  uint32_t first = 0, end = 0;
};
WriteWatch g_watch;

// Only called with an observer set, so a write costs one branch without.
void tell_write(uint32_t linear, uint32_t length) {
  // Both ranges are half-open. With a watch starting at 0xA0000, a 2-byte write at 0x9FFFF is told
  // because it ends at 0xA0001; one at 0x9FFFE ends at 0xA0000 and is not.
  if (length == 0 || linear >= g_watch.end || linear + length <= g_watch.first) return;
  g_watch.observer(g_watch.context, linear, length, clock_now());
}
inline void observe(uint32_t linear, uint32_t length) {
  if (g_watch.observer != nullptr) tell_write(linear, length);
}

// How much of an n-byte block fits before the end: from 0xFFFF0, 32 bytes become 16. Comparing n
// with the room left, instead of adding it to lin, keeps a huge n from overflowing.
uint32_t room_from(uint32_t lin, uint32_t n) {
  if (lin >= MEMORY_SIZE) return 0;
  uint32_t room = MEMORY_SIZE - lin;
  return n < room ? n : room;
}
}  // namespace

uint8_t* mem_linear(uint32_t linear) { return g_memory + (linear & 0xFFFFFu); }
uint8_t* mem_at(FarPtr p) { return mem_linear(linear_address(p)); }

// Word accesses wrap at the end of the megabyte byte by byte, as on an 8086.
uint8_t mem_read8(FarPtr p) { return g_memory[linear_address(p)]; }
uint16_t mem_read16(FarPtr p) {
  uint32_t a = linear_address(p);
  return static_cast<uint16_t>(g_memory[a] | (g_memory[(a + 1) & 0xFFFFFu] << 8));
}
uint32_t mem_read32(FarPtr p) {
  uint32_t a = linear_address(p);
  uint32_t v = 0;
  for (uint32_t i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(g_memory[(a + i) & 0xFFFFFu]) << (8 * i);
  return v;
}
void mem_write8(FarPtr p, uint8_t v) {
  uint32_t a = linear_address(p);
  g_memory[a] = v;
  observe(a, 1);
}
void mem_write16(FarPtr p, uint16_t v) {
  uint32_t a = linear_address(p);
  g_memory[a] = static_cast<uint8_t>(v);
  g_memory[(a + 1) & 0xFFFFFu] = static_cast<uint8_t>(v >> 8);
  observe(a, 2);
}
void mem_write32(FarPtr p, uint32_t v) {
  uint32_t a = linear_address(p);
  for (uint32_t i = 0; i < 4; ++i)
    g_memory[(a + i) & 0xFFFFFu] = static_cast<uint8_t>(v >> (8 * i));
  observe(a, 4);
}

void mem_copy_in(FarPtr dst, const void* src, uint32_t n) {
  uint32_t a = linear_address(dst);
  uint32_t len = room_from(a, n);
  std::memcpy(g_memory + a, src, len);
  observe(a, len);
}
void mem_copy_out(void* dst, FarPtr src, uint32_t n) {
  uint32_t a = linear_address(src);
  std::memcpy(dst, g_memory + a, room_from(a, n));
}
void mem_move(FarPtr dst, FarPtr src, uint32_t n) {
  uint32_t d = linear_address(dst), s = linear_address(src);
  // Clipped by the source and then by the destination, so neither range passes the end.
  uint32_t len = room_from(d, room_from(s, n));
  std::memmove(g_memory + d, g_memory + s, len);
  observe(d, len);
}
void mem_fill(FarPtr dst, uint8_t value, uint32_t n) {
  uint32_t a = linear_address(dst);
  uint32_t len = room_from(a, n);
  std::memset(g_memory + a, value, len);
  observe(a, len);
}

void mem_clear_all() {
  // Cleared without telling the observer, which is dropped next.
  std::memset(g_memory, 0, sizeof g_memory);
  g_watch = WriteWatch{};
}

void mem_observe_writes(uint32_t first, uint32_t length, MemoryWriteObserver observer,
                        void* context) {
  g_watch =
      observer != nullptr ? WriteWatch{observer, context, first, first + length} : WriteWatch{};
}
