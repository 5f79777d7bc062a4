// The driver's handles and the layout of extended memory behind them.
#include <algorithm>

#include "platform/xms/xms.h"
#include "platform/xms/xms_internal.h"

namespace xms_internal {

namespace {

struct BlockTable {
  uint32_t total_kb = 0;
  std::vector<XmsBlock> handles = std::vector<XmsBlock>(XMS_HANDLE_COUNT);
};
BlockTable g_table;

// Handles are table indexes from 1: 0 means conventional memory in a move.
size_t index_of(uint16_t handle) { return static_cast<size_t>(handle) - 1; }

struct Span {
  uint32_t base_kb;
  uint32_t size_kb;
};

// The used places in address order, leaving out `except` (a block that is
// being moved by a reallocation).
std::vector<Span> used_spans(const XmsBlock* except) {
  std::vector<Span> spans;
  for (const XmsBlock& b : g_table.handles)
    if (b.used && &b != except && b.size_kb > 0) spans.push_back({b.base_kb, b.size_kb});
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.base_kb < b.base_kb; });
  return spans;
}

// The gaps between used places, in address order.
std::vector<Span> free_spans(const XmsBlock* except) {
  std::vector<Span> gaps;
  uint32_t at = 0;
  for (const Span& s : used_spans(except)) {
    if (s.base_kb > at) gaps.push_back({at, s.base_kb - at});
    at = s.base_kb + s.size_kb;
  }
  if (g_table.total_kb > at) gaps.push_back({at, g_table.total_kb - at});
  return gaps;
}

// First fit; false when no gap holds `kb`.
bool find_place(uint32_t kb, const XmsBlock* except, uint32_t& base_kb) {
  if (kb == 0) {
    base_kb = 0;
    return true;
  }
  for (const Span& gap : free_spans(except)) {
    if (gap.size_kb >= kb) {
      base_kb = gap.base_kb;
      return true;
    }
  }
  return false;
}

}  // namespace

void blocks_reset(uint32_t total_kb) {
  g_table = BlockTable{};
  g_table.total_kb = std::min(total_kb, XMS_MAX_KB);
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
  if (!find_place(kb, nullptr, base_kb)) return XMS_ERROR_OUT_OF_MEMORY;
  slot->used = true;
  slot->locks = 0;
  slot->base_kb = base_kb;
  slot->size_kb = kb;
  slot->bytes.assign(static_cast<size_t>(kb) * BYTES_PER_KB, 0);
  handle = static_cast<uint16_t>(slot - g_table.handles.begin() + 1);
  return 0;
}

uint8_t blocks_free(uint16_t handle) {
  XmsBlock* b = blocks_find(handle);
  if (b == nullptr) return XMS_ERROR_INVALID_HANDLE;
  if (b->locks > 0) return XMS_ERROR_BLOCK_LOCKED;
  *b = XmsBlock{};
  return 0;
}

uint8_t blocks_reallocate(uint16_t handle, uint32_t kb) {
  XmsBlock* b = blocks_find(handle);
  if (b == nullptr) return XMS_ERROR_INVALID_HANDLE;
  if (b->locks > 0) return XMS_ERROR_BLOCK_LOCKED;
  uint32_t base_kb = 0;
  // Where it is, if its own place and the gap after it hold the new size.
  if (kb <= b->size_kb) {
    base_kb = b->base_kb;
  } else if (!find_place(kb, b, base_kb)) {
    return XMS_ERROR_OUT_OF_MEMORY;
  }
  b->base_kb = base_kb;
  b->size_kb = kb;
  b->bytes.resize(static_cast<size_t>(kb) * BYTES_PER_KB, 0);
  b->bytes.shrink_to_fit();
  return 0;
}

uint32_t blocks_total_free_kb() {
  uint32_t free_kb = 0;
  for (const Span& gap : free_spans(nullptr)) free_kb += gap.size_kb;
  return free_kb;
}

uint32_t blocks_largest_free_kb() {
  uint32_t largest = 0;
  for (const Span& gap : free_spans(nullptr)) largest = std::max(largest, gap.size_kb);
  return largest;
}

uint32_t blocks_free_handles() {
  return static_cast<uint32_t>(std::count_if(g_table.handles.begin(), g_table.handles.end(),
                                             [](const XmsBlock& b) { return !b.used; }));
}

}  // namespace xms_internal
