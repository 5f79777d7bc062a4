#pragma once
// How long a film plays at the default speed: the frame list walked as the
// player walks it, with every wait as long as it is meant to be and no time
// for drawing, from the first entry to its end, its chain, or the proof that
// it never ends.
#include <cstdint>
#include <optional>
#include <vector>

#include "programs/inspect/film_report.h"

namespace inspect {

// `clip_ms[n]`: how long clip n plays; none when it never ends by itself.
PlayingTime playing_time(const std::vector<uint8_t>& list, uint32_t picture_count,
                         const std::vector<std::optional<uint64_t>>& clip_ms);

// The most list entries and wait units followed before giving up.
constexpr uint64_t PLAY_TIME_WORK_LIMIT = 20'000'000;

}  // namespace inspect
