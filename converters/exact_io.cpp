/*
 * Wraps the DOS read and write calls so that success means DOS_OK and a full count together. The
 * long forms cut a block into steps and stop at the first that fails, which leaves the earlier
 * steps already done.
 */
#include "converters/exact_io.h"

#include "platform/dos/dos.h"

bool read_exact(uint16_t handle, FarPtr buffer, uint16_t count) {
  uint16_t done = 0;
  return dos_read(handle, buffer, count, done) == DOS_OK && done == count;
}

bool read_exact_bytes(uint16_t handle, void* buffer, uint16_t count) {
  uint16_t done = 0;
  return dos_read_bytes(handle, buffer, count, done) == DOS_OK && done == count;
}

bool write_exact(uint16_t handle, FarPtr buffer, uint16_t count) {
  uint16_t done = 0;
  return dos_write(handle, buffer, count, done) == DOS_OK && done == count;
}

bool write_exact_bytes(uint16_t handle, const void* buffer, uint16_t count) {
  uint16_t done = 0;
  return dos_write_bytes(handle, buffer, count, done) == DOS_OK && done == count;
}

namespace {
// 32768 fits the 16-bit count of one DOS call; 65536 would not.
constexpr uint32_t LONG_STEP = 0x8000;
}  // namespace

bool read_exact_long(uint16_t handle, FarPtr buffer, uint32_t count) {
  for (uint32_t at = 0; at < count; at += LONG_STEP) {
    // A count of 70000 goes as 32768, 32768 and 4464; a count of 0 makes no call and succeeds.
    const auto step = static_cast<uint16_t>(count - at < LONG_STEP ? count - at : LONG_STEP);
    if (!read_exact(handle, far_add(buffer, at), step)) return false;
  }
  return true;
}

bool write_exact_long(uint16_t handle, FarPtr buffer, uint32_t count) {
  for (uint32_t at = 0; at < count; at += LONG_STEP) {
    const auto step = static_cast<uint16_t>(count - at < LONG_STEP ? count - at : LONG_STEP);
    if (!write_exact(handle, far_add(buffer, at), step)) return false;
  }
  return true;
}
