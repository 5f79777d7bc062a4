#pragma once
// The machine's one megabyte of real-mode memory.
#include <cstddef>
#include <cstdint>

#include "platform/machine/clock.h"
#include "platform/machine/far_ptr.h"

constexpr uint32_t MEMORY_SIZE = 0x100000;
constexpr uint16_t TEXT_SEGMENT = 0xB800;
constexpr uint16_t GRAPHICS_SEGMENT = 0xA000;
constexpr uint16_t BIOS_DATA_SEGMENT = 0x0040;
constexpr uint16_t BIOS_TICK_OFFSET = 0x006C;  // 32-bit tick count
constexpr uint16_t BIOS_MIDNIGHT_OFFSET = 0x0070;

// Host view of the byte at p. Runs to at most the end of the megabyte:
// callers that copy n bytes must stay within MEMORY_SIZE - linear_address(p).
uint8_t* mem_at(FarPtr p);
uint8_t* mem_linear(uint32_t linear);

uint8_t mem_read8(FarPtr p);
uint16_t mem_read16(FarPtr p);
uint32_t mem_read32(FarPtr p);
void mem_write8(FarPtr p, uint8_t v);
void mem_write16(FarPtr p, uint16_t v);
void mem_write32(FarPtr p, uint32_t v);

// Copies that follow linear addresses (cross segment boundaries freely);
// addresses past the megabyte are cut off, never written outside it.
void mem_copy_in(FarPtr dst, const void* src, uint32_t n);
void mem_copy_out(void* dst, FarPtr src, uint32_t n);
void mem_move(FarPtr dst, FarPtr src, uint32_t n);
void mem_fill(FarPtr dst, uint8_t value, uint32_t n);

// Fresh, zeroed memory (machine boot); stops the write observer.
void mem_clear_all();

// Told, with the machine time, of every write by the functions above that
// touches linear addresses [first, first + length), such as the frame
// buffer; for tests and benchmarks. `linear` and `length` are the whole
// write's, and it has happened. Writes through mem_at's pointer are not seen.
// One observer at a time (null stops it).
using MemoryWriteObserver = void (*)(void* context, uint32_t linear, uint32_t length, Nanos at);
void mem_observe_writes(uint32_t first, uint32_t length, MemoryWriteObserver observer,
                        void* context);
