#pragma once
// A clip's chain of voice blocks read straight from the film: the blocks,
// the rate and packing of its sound, and how long the whole chain plays.
#include <cstdint>

#include "programs/inspect/film_file.h"
#include "programs/inspect/film_report.h"

namespace inspect {

// The clip's data starts at `data_offset` in the file; `held` of its
// `length` bytes are really there. Nothing outside them is read.
void summarize_clip(FilmFile& file, uint64_t data_offset, ClipInfo& clip);

// Blocks listed at most; a longer chain is not timed.
constexpr size_t MAX_LISTED_BLOCKS = 4096;

const char* block_name(uint8_t type);

}  // namespace inspect
