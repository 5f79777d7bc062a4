#pragma once
#include "platform/host_only.h"
// The driver's block table, shared by its own files only.
#include <cstdint>

#include "platform/machine/far_ptr.h"

namespace xms_internal {

// Extended memory starts above the first megabyte and its high memory area;
// lock answers addresses in this range.
constexpr uint32_t EXTENDED_BASE_LINEAR = 0x110000;
constexpr uint32_t BYTES_PER_KB = 1024;

// One handle: a place in extended memory, so that free space fragments as
// on the real machine and a lock can answer an address.
struct XmsBlock {
  bool used = false;
  uint8_t locks = 0;
  uint32_t base_kb = 0;
  uint32_t size_kb = 0;
};

// The block's bytes: host memory that only the driver reaches.
uint8_t* block_data(const XmsBlock& block);
inline uint32_t block_size(const XmsBlock& block) { return block.size_kb * BYTES_PER_KB; }

// 0 when done, else the error code for BL.
void blocks_reset(uint32_t total_kb);
uint8_t blocks_allocate(uint32_t kb, uint16_t& handle);
uint8_t blocks_free(uint16_t handle);
uint8_t blocks_reallocate(uint16_t handle, uint32_t kb);
// Null for a handle that is not allocated.
XmsBlock* blocks_find(uint16_t handle);
uint32_t blocks_total_free_kb();
uint32_t blocks_largest_free_kb();
uint32_t blocks_free_handles();

// Function 0Bh on the record at `record`; 0 or the error code.
uint8_t move_block(FarPtr record);

}  // namespace xms_internal
