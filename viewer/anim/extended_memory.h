#pragma once
// The thin layer over the extended memory driver: detection, the free
// memory, blocks, and whole-picture moves to and from offset 0 of a block.
#include <cstdint>

#include "platform/machine/far_ptr.h"

// Blocks are asked and free memory answered in kilobytes.
constexpr uint32_t BYTES_PER_KB = 1024;

// The driver's move record, as its interface lays it out in memory
// (16 bytes). With handle 0 an offset is a real-mode far address.
struct XmsMoveRecord {
  uint32_t length = 0;  // even
  uint16_t source_handle = 0;
  uint32_t source_offset = 0;
  uint16_t destination_handle = 0;
  uint32_t destination_offset = 0;
};

struct XmsAccess {
  FarPtr entry = NULL_FAR;        // the driver's far entry, kept for the run
  FarPtr move_record = NULL_FAR;  // where the driver reads XmsMoveRecord
};
extern XmsAccess xms_access;
void reset_xms_state();

// 1 when a driver answered (its entry is kept), else 0. Once, at start-up.
bool xms_detect();
// Total free extended memory in KB.
uint16_t xms_free_kb();
// A block of `kb` kilobytes: its handle, or 0 when the driver refuses.
uint16_t xms_alloc(uint16_t kb);
void xms_release(uint16_t handle);
// n bytes (even) from `address` to offset 0 of the block, and back.
void xms_store(uint32_t n, FarPtr address, uint16_t handle);
void xms_fetch(uint32_t n, FarPtr address, uint16_t handle);
