#pragma once
// The run-time heap over conventional memory below the video memory:
// paragraph-aligned blocks of any size, beyond 64 KB too.
#include <cstdint>

#include "platform/machine/far_ptr.h"

// A block of `bytes` (0 fails) with offset 0; NULL_FAR when no room.
FarPtr heap_alloc(uint32_t bytes);
// Frees a block from heap_alloc; NULL_FAR is ignored.
void heap_free(FarPtr block);
// Free bytes the heap can still hand out (the figure the viewer shows).
uint32_t heap_free_bytes();
// Size of the largest single block heap_alloc can still give.
uint32_t heap_largest_block();

// Program data that hardware or drivers reach by address (a font table,
// a status word). Lives below the heap, never freed, not counted as free.
FarPtr static_alloc(uint32_t bytes);

// Sets the heap so that `free_kb` kilobytes are free (machine boot).
void heap_reset(uint32_t free_kb);
