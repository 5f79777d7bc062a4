#pragma once
// Reads and writes that must move every byte asked for: a short count is
// a failure (a source that ends early, a full disk).
#include <cstdint>

#include "platform/machine/far_ptr.h"

bool read_exact(uint16_t handle, FarPtr buffer, uint16_t count);
bool read_exact_bytes(uint16_t handle, void* buffer, uint16_t count);
bool write_exact(uint16_t handle, FarPtr buffer, uint16_t count);
bool write_exact_bytes(uint16_t handle, const void* buffer, uint16_t count);
// Blocks beyond one DOS call (a frame list of more than 32767 entries).
bool read_exact_long(uint16_t handle, FarPtr buffer, uint32_t count);
bool write_exact_long(uint16_t handle, FarPtr buffer, uint32_t count);
