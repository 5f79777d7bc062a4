#include "platform/machine/heap.h"

#include <vector>

#include "platform/machine/memory.h"

namespace {
// Paragraph numbers. Static data from STATIC_BASE upward, the heap from
// heap_base up to the video memory; bookkeeping lives here, not in the
// machine's memory, so a program that overruns a block cannot corrupt it.
constexpr uint32_t STATIC_BASE = 0x0060;   // after the vectors and the BIOS data area
constexpr uint32_t STATIC_LIMIT = 0x0800;  // 32 KB of static data at most
constexpr uint32_t HEAP_TOP = 0xA000;

struct Block {
  uint32_t start;  // paragraph
  uint32_t size;   // paragraphs
  bool used;
};

struct HeapState {
  std::vector<Block> blocks;  // in address order, covering the heap
  uint32_t static_next = STATIC_BASE;
  uint32_t static_limit = STATIC_LIMIT;
};
HeapState g_heap;

uint32_t paragraphs_for(uint32_t bytes) { return (bytes + 15) / 16; }
}  // namespace

void heap_reset(uint32_t free_kb) {
  uint32_t max = HEAP_TOP - STATIC_LIMIT;
  uint32_t paragraphs = free_kb > max / 64 ? max : free_kb * 64;
  g_heap = HeapState{};
  g_heap.static_limit = STATIC_LIMIT;
  if (paragraphs > 0) g_heap.blocks.push_back({HEAP_TOP - paragraphs, paragraphs, false});
}

FarPtr heap_alloc(uint32_t bytes) {
  if (bytes == 0 || bytes > (HEAP_TOP << 4)) return NULL_FAR;
  uint32_t need = paragraphs_for(bytes);
  for (size_t i = 0; i < g_heap.blocks.size(); ++i) {
    Block& b = g_heap.blocks[i];
    if (b.used || b.size < need) continue;
    uint32_t start = b.start;
    if (b.size > need) {
      Block rest{b.start + need, b.size - need, false};
      b.size = need;
      b.used = true;
      g_heap.blocks.insert(g_heap.blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
    } else {
      b.used = true;
    }
    return FarPtr{static_cast<uint16_t>(start), 0};
  }
  return NULL_FAR;
}

void heap_free(FarPtr block) {
  if (block.is_null()) return;
  uint32_t lin = linear_address(block);
  if (lin % 16 != 0) return;
  uint32_t start = lin / 16;
  auto& v = g_heap.blocks;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i].start != start || !v[i].used) continue;
    v[i].used = false;
    if (i + 1 < v.size() && !v[i + 1].used) {
      v[i].size += v[i + 1].size;
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    if (i > 0 && !v[i - 1].used) {
      v[i - 1].size += v[i].size;
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
}

uint32_t heap_free_bytes() {
  uint32_t total = 0;
  for (const Block& b : g_heap.blocks)
    if (!b.used) total += b.size * 16;
  return total;
}

uint32_t heap_largest_block() {
  uint32_t best = 0;
  for (const Block& b : g_heap.blocks)
    if (!b.used && b.size * 16 > best) best = b.size * 16;
  return best;
}

FarPtr static_alloc(uint32_t bytes) {
  uint32_t room = g_heap.static_limit - g_heap.static_next;
  if (bytes > room * 16) return NULL_FAR;
  uint32_t need = paragraphs_for(bytes == 0 ? 1 : bytes);
  FarPtr p{static_cast<uint16_t>(g_heap.static_next), 0};
  g_heap.static_next += need;
  mem_fill(p, 0, need * 16);
  return p;
}
