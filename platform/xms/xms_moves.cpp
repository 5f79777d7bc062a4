// Function 0Bh: moves between conventional memory and extended memory
// blocks, checked before a byte is touched.
#include <cstring>

#include "platform/machine/memory.h"
#include "platform/xms/xms.h"
#include "platform/xms/xms_internal.h"

namespace xms_internal {

namespace {

// One side of a move: a block's bytes, or a linear address in the megabyte.
struct MoveEnd {
  uint8_t* block = nullptr;  // null: conventional memory at `linear`
  uint32_t linear = 0;
};

// 0 when `length` bytes from the side's offset lie in its block or in the
// megabyte, else the error for the handle, the offset or the length.
uint8_t resolve(uint16_t handle, uint32_t offset, uint32_t length, uint8_t bad_handle,
                uint8_t bad_offset, MoveEnd& end) {
  uint64_t start = 0;
  uint64_t size = 0;
  if (handle == 0) {
    // A real-mode far address, offset word first; not wrapped at 1 MB, so
    // an address beyond it is refused rather than folded back to 0.
    const uint64_t segment = offset >> 16;
    start = segment * 16 + (offset & 0xFFFF);
    size = MEMORY_SIZE;
    end.linear = static_cast<uint32_t>(start);
  } else {
    XmsBlock* b = blocks_find(handle);
    if (b == nullptr) return bad_handle;
    start = offset;
    size = block_size(*b);
    end.block = block_data(*b) + (start < size ? start : 0);
  }
  if (start > size || (start == size && length > 0)) return bad_offset;
  if (start + length > size) return XMS_ERROR_INVALID_LENGTH;
  return 0;
}

}  // namespace

uint8_t move_block(FarPtr record) {
  const uint32_t length = mem_read32(far_add(record, XMS_MOVE_LENGTH_AT));
  const uint16_t source_handle = mem_read16(far_add(record, XMS_MOVE_SOURCE_HANDLE_AT));
  const uint32_t source_offset = mem_read32(far_add(record, XMS_MOVE_SOURCE_OFFSET_AT));
  const uint16_t dest_handle = mem_read16(far_add(record, XMS_MOVE_DEST_HANDLE_AT));
  const uint32_t dest_offset = mem_read32(far_add(record, XMS_MOVE_DEST_OFFSET_AT));

  if (length % 2 != 0) return XMS_ERROR_INVALID_LENGTH;
  MoveEnd source, dest;
  if (uint8_t e = resolve(source_handle, source_offset, length, XMS_ERROR_INVALID_SOURCE_HANDLE,
                          XMS_ERROR_INVALID_SOURCE_OFFSET, source))
    return e;
  if (uint8_t e = resolve(dest_handle, dest_offset, length, XMS_ERROR_INVALID_DEST_HANDLE,
                          XMS_ERROR_INVALID_DEST_OFFSET, dest))
    return e;
  if (length == 0) return 0;

  // Through the memory's own copies, so write observers see what lands in
  // conventional memory (the frame buffer, say).
  if (source.block != nullptr && dest.block != nullptr) {
    std::memmove(dest.block, source.block, length);
  } else if (source.block != nullptr) {
    mem_copy_in(far_from_linear(dest.linear), source.block, length);
  } else if (dest.block != nullptr) {
    mem_copy_out(dest.block, far_from_linear(source.linear), length);
  } else {
    mem_move(far_from_linear(dest.linear), far_from_linear(source.linear), length);
  }
  return 0;
}

}  // namespace xms_internal
