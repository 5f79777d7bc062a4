#pragma once
// The frame list as readable entries, and what the player would make of
// the commands that name clips and other films.
#include <cstdint>
#include <string>
#include <vector>

#include "programs/inspect/film_report.h"

namespace inspect {

// `list` holds the entries' little-endian bytes (an odd last byte is left out).
std::vector<ListedEntry> list_frames(const std::vector<uint8_t>& list, uint32_t picture_count);

// Cut commands, clips the film lacks, texts too long for the line.
void frame_warnings(const std::vector<ListedEntry>& frames, uint32_t sound_count,
                    std::vector<Problem>& warnings);

// A CHAIN the player refuses, or one to a film that is not beside this one:
// the film plays up to it and ends there, so each is a warning.
void check_chains(const std::vector<ListedEntry>& frames, const std::string& film_path,
                  std::vector<Problem>& warnings);

// A run's characters as the player keeps them: at most `capacity` - 1, up
// to the first character 0.
std::string kept_run(const std::string& run, uint32_t capacity);

}  // namespace inspect
