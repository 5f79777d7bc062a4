// The driver's handles and the layout of extended memory behind them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/xms/xms.h"
#include "platform/xms/xms_internal.h"

namespace xms_internal {

namespace {

// Extended memory itself: one host area of the largest size a driver can
// have, asked zeroed so that the host gives pages only as they are touched.
// It outlives a reboot; a boot clears what the last machine used.
struct Arena {
  uint8_t* bytes = nullptr;
  uint32_t touched = 0;  // bytes from the start that a block has covered
};
Arena g_arena;

uint8_t* arena() {
  if (g_arena.bytes == nullptr) {
    g_arena.bytes = static_cast<uint8_t*>(std::calloc(size_t{XMS_MAX_KB} * BYTES_PER_KB, 1));
    if (g_arena.bytes == nullptr) std::abort();
  }
  return g_arena.bytes;
}

struct BlockTable {
  uint32_t total_kb = 0;
  std::vector<XmsBlock> handles = std::vector<XmsBlock>(XMS_HANDLE_COUNT);
  // The free places, start -> length in KB, in address order and never
  // touching each other (a freed place joins its neighbours).
  std::map<uint32_t, uint32_t> gaps;
  uint32_t used_kb = 0;
};
BlockTable g_table;

// Handles are table indexes from 1: 0 means conventional memory in a move.
size_t index_of(uint16_t handle) { return static_cast<size_t>(handle) - 1; }

// First fit; false when no gap holds `kb`.
bool find_place(uint32_t kb, uint32_t& base_kb) {
  base_kb = 0;
  if (kb == 0) return true;
  for (const auto& [start, length] : g_table.gaps) {
    if (length >= kb) {
      base_kb = start;
      return true;
    }
  }
  return false;
}

// Takes [base, base + kb) out of the free gap that holds it.
void take(uint32_t base_kb, uint32_t kb) {
  if (kb == 0) return;
  auto gap = std::prev(g_table.gaps.upper_bound(base_kb));
  const uint32_t start = gap->first, end = gap->first + gap->second;
  g_table.gaps.erase(gap);
  if (base_kb > start) g_table.gaps[start] = base_kb - start;
  if (end > base_kb + kb) g_table.gaps[base_kb + kb] = end - base_kb - kb;
  g_table.used_kb += kb;
  g_arena.touched = std::max(g_arena.touched, (base_kb + kb) * BYTES_PER_KB);
}

// Gives [base, base + kb) back, joined to the gaps on either side.
void give(uint32_t base_kb, uint32_t kb) {
  if (kb == 0) return;
  g_table.used_kb -= kb;
  uint32_t start = base_kb, end = base_kb + kb;
  auto next = g_table.gaps.lower_bound(start);
  if (next != g_table.gaps.end() && next->first == end) {
    end += next->second;
    next = g_table.gaps.erase(next);
  }
  if (next != g_table.gaps.begin()) {
    auto before = std::prev(next);
    if (before->first + before->second == start) {
      start = before->first;
      g_table.gaps.erase(before);
    }
  }
  g_table.gaps[start] = end - start;
}

}  // namespace

uint8_t* block_data(const XmsBlock& block) {
  return arena() + size_t{block.base_kb} * BYTES_PER_KB;
}

void blocks_reset(uint32_t total_kb) {
  // A fresh machine's memory holds nothing of the last one's.
  if (g_arena.bytes != nullptr) std::memset(g_arena.bytes, 0, g_arena.touched);
  g_arena.touched = 0;
  g_table = BlockTable{};
  g_table.total_kb = std::min(total_kb, XMS_MAX_KB);
  if (g_table.total_kb > 0) g_table.gaps[0] = g_table.total_kb;
}

XmsBlock* blocks_find(uint16_t handle) {
  if (handle == 0 || index_of(handle) >= g_table.handles.size()) return nullptr;
  XmsBlock& b = g_table.handles[index_of(handle)];
  return b.used ? &b : nullptr;
}

uint8_t blocks_allocate(uint32_t kb, uint16_t& handle) {
  auto slot = std::find_if(g_table.handles.begin(), g_table.handles.end(),
                           [](const XmsBlock& b) { return !b.used; });
  if (slot == g_table.handles.end()) return XMS_ERROR_OUT_OF_HANDLES;
  uint32_t base_kb = 0;
  if (!find_place(kb, base_kb)) return XMS_ERROR_OUT_OF_MEMORY;
  take(base_kb, kb);
  handle = static_cast<uint16_t>(slot - g_table.handles.begin() + 1);
  *slot = XmsBlock{true, 0, base_kb, kb};
  return 0;
}

uint8_t blocks_free(uint16_t handle) {
  XmsBlock* b = blocks_find(handle);
  if (b == nullptr) return XMS_ERROR_INVALID_HANDLE;
  if (b->locks > 0) return XMS_ERROR_BLOCK_LOCKED;
  give(b->base_kb, b->size_kb);
  *b = XmsBlock{};
  return 0;
}

uint8_t blocks_reallocate(uint16_t handle, uint32_t kb) {
  XmsBlock* b = blocks_find(handle);
  if (b == nullptr) return XMS_ERROR_INVALID_HANDLE;
  if (b->locks > 0) return XMS_ERROR_BLOCK_LOCKED;
  // A block that shrinks stays; one that grows goes to the first place
  // that holds it, its own counted free, and takes its contents along.
  uint32_t base_kb = b->base_kb;
  give(b->base_kb, b->size_kb);
  if (kb > b->size_kb && !find_place(kb, base_kb)) {
    take(b->base_kb, b->size_kb);
    return XMS_ERROR_OUT_OF_MEMORY;
  }
  take(base_kb, kb);
  const uint8_t* from = block_data(*b);
  const uint32_t kept = std::min(kb, b->size_kb) * BYTES_PER_KB;
  b->base_kb = base_kb;
  b->size_kb = kb;
  std::memmove(block_data(*b), from, kept);
  return 0;
}

uint32_t blocks_total_free_kb() { return g_table.total_kb - g_table.used_kb; }

uint32_t blocks_largest_free_kb() {
  uint32_t largest = 0;
  for (const auto& [start, length] : g_table.gaps) largest = std::max(largest, length);
  return largest;
}

uint32_t blocks_free_handles() {
  return static_cast<uint32_t>(std::count_if(g_table.handles.begin(), g_table.handles.end(),
                                             [](const XmsBlock& b) { return !b.used; }));
}

}  // namespace xms_internal
