/*
 * Reaches extended memory through the XMS driver of the emulated machine. xms_detect must succeed
 * first: it stores the driver's entry point and a move record in xms_access, which every later
 * call uses. Allocation and release pass their argument in DX; xms_store and xms_fetch fill the
 * shared record and have the driver do the copy. As there is one record, each move overwrites the
 * last.
 */
#include "viewer/anim/extended_memory.h"

#include "platform/machine/cpu.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "platform/machine/vectors.h"
#include "platform/xms/xms.h"

XmsAccess xms_access;

// Forgets the entry point and the record, so xms_detect has to run again before any other call.
void reset_xms_state() { xms_access = XmsAccess{}; }

namespace {

constexpr uint16_t XMS_SUCCESS = 1;

CpuRegs call_driver(uint8_t function, uint16_t dx = 0) {
  CpuRegs regs;
  regs.set_ah(function);
  regs.dx = dx;
  // A move takes its parameters from memory, so DS:SI must point at the record, which has to be
  // written beforehand.
  if (function == XMS_MOVE) {
    regs.ds = xms_access.move_record.segment;
    regs.si = xms_access.move_record.offset;
  }
  call_far(xms_access.entry, regs);
  return regs;
}

// Writes field by field at the driver's offsets, so the layout of the host struct does not matter.
void write_record(const XmsMoveRecord& r) {
  const FarPtr at = xms_access.move_record;
  mem_write32(far_add(at, XMS_MOVE_LENGTH_AT), r.length);
  mem_write16(far_add(at, XMS_MOVE_SOURCE_HANDLE_AT), r.source_handle);
  mem_write32(far_add(at, XMS_MOVE_SOURCE_OFFSET_AT), r.source_offset);
  mem_write16(far_add(at, XMS_MOVE_DEST_HANDLE_AT), r.destination_handle);
  mem_write32(far_add(at, XMS_MOVE_DEST_OFFSET_AT), r.destination_offset);
}

// A far address as the record holds it: offset word first, then segment.
uint32_t far_as_offset(FarPtr p) { return static_cast<uint32_t>(p.segment) << 16 | p.offset; }

}  // namespace

bool xms_detect() {
  CpuRegs regs;
  regs.ax = XMS_INSTALLED_CHECK;
  raise_interrupt(XMS_MULTIPLEX_VECTOR, regs);
  // Without a driver there is no entry point to ask for, and xms_access is left as it was.
  if (regs.al() != XMS_INSTALLED) return false;
  regs = CpuRegs{};
  regs.ax = XMS_GET_ENTRY;
  raise_interrupt(XMS_MULTIPLEX_VECTOR, regs);
  xms_access.entry = FarPtr{regs.es, regs.bx};
  // The driver reads the record by address, so it lives in the machine.
  xms_access.move_record = static_alloc(XMS_MOVE_RECORD_SIZE);
  // The entry is already set if this allocation fails, so callers must go by the result, not by
  // the entry.
  return !xms_access.move_record.is_null();
}

uint16_t xms_free_kb() { return call_driver(XMS_QUERY_FREE).dx; }

uint16_t xms_alloc(uint16_t kb) {
  const CpuRegs regs = call_driver(XMS_ALLOCATE, kb);
  // 0 stands for failure; on success DX holds the new handle.
  return regs.ax == XMS_SUCCESS ? regs.dx : 0;
}

void xms_release(uint16_t handle) { call_driver(XMS_FREE, handle); }

void xms_store(uint32_t n, FarPtr address, uint16_t handle) {
  XmsMoveRecord r;
  r.length = n;
  // Handle 0 means conventional memory, and the offset is then read as segment:offset:
  // 0x1234:0x0010 becomes 0x12340010.
  r.source_handle = 0;
  r.source_offset = far_as_offset(address);
  r.destination_handle = handle;
  // Every store starts at the beginning of the block, so a second one to the same handle
  // overwrites the first.
  r.destination_offset = 0;
  write_record(r);
  call_driver(XMS_MOVE);
}

// The reverse of xms_store: the handle is now the source, read from its beginning, and the far
// address the destination, which needs room for n bytes.
void xms_fetch(uint32_t n, FarPtr address, uint16_t handle) {
  XmsMoveRecord r;
  r.length = n;
  r.source_handle = handle;
  r.source_offset = 0;
  r.destination_handle = 0;
  r.destination_offset = far_as_offset(address);
  write_record(r);
  call_driver(XMS_MOVE);
}
