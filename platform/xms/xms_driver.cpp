// The extended memory driver: its multiplex interrupt answers and the far
// entry that dispatches on AH.
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/vectors.h"
#include "platform/xms/xms.h"
#include "platform/xms/xms_boot.h"
#include "platform/xms/xms_internal.h"

using namespace xms_internal;

namespace {

// A driver call costs about what a BIOS call does.
constexpr Nanos XMS_CALL_COST_NS = 5 * NS_PER_US;

// xms_boot builds this anew at each boot. The saved vector stays null without a driver, and
// multiplex_handler, the one reader, is installed only after it is filled.
struct DriverState {
  FarPtr previous_multiplex = NULL_FAR;
};
DriverState g_driver;

void succeed(CpuRegs& regs) { regs.ax = 1; }

// Only BL takes the error; BH and DX keep what the caller passed in.
void fail(CpuRegs& regs, uint8_t error) {
  regs.ax = 0;
  regs.bx = static_cast<uint16_t>((regs.bx & 0xFF00) | error);
}

void answer(CpuRegs& regs, uint8_t error) {
  if (error == 0)
    succeed(regs);
  else
    fail(regs, error);
}

// AX takes the largest single gap, DX the sum: free gaps of 100 and 50 KB answer AX = 100, DX =
// 150.
void query_free(CpuRegs& regs) {
  const uint32_t largest = blocks_largest_free_kb();
  const uint32_t total = blocks_total_free_kb();
  regs.ax = static_cast<uint16_t>(largest);
  regs.dx = static_cast<uint16_t>(total);
  // AX = 0 is also the failure answer: with nothing free, BL says why.
  if (largest == 0)
    regs.bx = static_cast<uint16_t>((regs.bx & 0xFF00) | XMS_ERROR_OUT_OF_MEMORY);
  else
    regs.bx = static_cast<uint16_t>(regs.bx & 0xFF00);
}

// DX carries the size in KB on the way in and the handle on the way out. It is cleared on failure,
// so the size asked for cannot be mistaken for a handle.
void allocate(CpuRegs& regs) {
  uint16_t handle = 0;
  const uint8_t error = blocks_allocate(regs.dx, handle);
  answer(regs, error);
  regs.dx = error == 0 ? handle : 0;
}

void lock(CpuRegs& regs) {
  XmsBlock* b = blocks_find(regs.dx);
  if (b == nullptr) return fail(regs, XMS_ERROR_INVALID_HANDLE);
  // The count is one byte: one more lock would wrap it to 0 and the block would look unlocked.
  if (b->locks == UINT8_MAX) return fail(regs, XMS_ERROR_LOCK_OVERFLOW);
  ++b->locks;
  const uint32_t linear = EXTENDED_BASE_LINEAR + b->base_kb * BYTES_PER_KB;
  succeed(regs);
  // The address goes out as DX:BX, high word first. A block at base_kb 1 lies at 0x110400, so DX =
  // 0x0011 and BX = 0x0400.
  regs.dx = static_cast<uint16_t>(linear >> 16);
  regs.bx = static_cast<uint16_t>(linear & 0xFFFF);
}

void unlock(CpuRegs& regs) {
  XmsBlock* b = blocks_find(regs.dx);
  if (b == nullptr) return fail(regs, XMS_ERROR_INVALID_HANDLE);
  // Without this check the count would wrap from 0 to 255.
  if (b->locks == 0) return fail(regs, XMS_ERROR_BLOCK_NOT_LOCKED);
  --b->locks;
  succeed(regs);
}

void handle_info(CpuRegs& regs) {
  XmsBlock* b = blocks_find(regs.dx);
  if (b == nullptr) return fail(regs, XMS_ERROR_INVALID_HANDLE);
  const uint32_t free_handles = blocks_free_handles();
  // BH takes the lock count: 2 locks and 300 free handles give BX = 0x02FF.
  succeed(regs);
  // BL holds one byte: a count above 255 reads as 255.
  regs.bx = static_cast<uint16_t>((b->locks << 8) | (free_handles > 0xFF ? 0xFF : free_handles));
  regs.dx = static_cast<uint16_t>(b->size_kb);
}

void driver_entry(CpuRegs& regs) {
  safe_point(XMS_CALL_COST_NS);
  switch (regs.ah()) {
    case XMS_GET_VERSION:
      regs.ax = XMS_VERSION_BCD;
      regs.bx = XMS_DRIVER_REVISION_BCD;
      regs.dx = 0;  // no high memory area
      break;
    case XMS_QUERY_FREE:
      query_free(regs);
      break;
    case XMS_ALLOCATE:
      allocate(regs);
      break;
    case XMS_FREE:
      answer(regs, blocks_free(regs.dx));
      break;
    case XMS_MOVE: {
      const FarPtr record{regs.ds, regs.si};
      answer(regs, move_block(record));
      break;
    }
    case XMS_LOCK:
      lock(regs);
      break;
    case XMS_UNLOCK:
      unlock(regs);
      break;
    case XMS_HANDLE_INFO:
      handle_info(regs);
      break;
    case XMS_REALLOCATE:
      // BX brings the new size in KB; on failure its low byte is overwritten by the error code.
      answer(regs, blocks_reallocate(regs.dx, regs.bx));
      break;
    default:
      fail(regs, XMS_ERROR_NOT_IMPLEMENTED);
      break;
  }
}

// Only the driver's two questions are answered; the rest of the multiplex
// goes to whoever had the vector before.
void multiplex_handler(CpuRegs& regs) {
  // The whole of AX is compared, so another function number under the same AH still goes on to the
  // previous handler.
  if (regs.ax == XMS_INSTALLED_CHECK) {
    regs.set_al(XMS_INSTALLED);
  } else if (regs.ax == XMS_GET_ENTRY) {
    const FarPtr entry = register_native(driver_entry);
    regs.es = entry.segment;
    regs.bx = entry.offset;
  } else {
    call_interrupt_handler(g_driver.previous_multiplex, regs);
  }
}

}  // namespace

void xms_boot(bool present, uint32_t kb) {
  blocks_reset(present ? kb : 0);
  g_driver = DriverState{};
  if (!present) return;
  // The old vector must be read before the new one is set; otherwise the handler would save itself
  // and pass unanswered calls to itself without end.
  g_driver.previous_multiplex = vector_get(XMS_MULTIPLEX_VECTOR);
  vector_set(XMS_MULTIPLEX_VECTOR, register_native(multiplex_handler));
}
