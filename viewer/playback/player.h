#pragma once
// Walking the frame list of the loaded animation.
#include <cstdint>

using PlayResult = uint8_t;
constexpr PlayResult PLAY_ENDED = 1;
constexpr PlayResult PLAY_ESCAPED = 2;
constexpr PlayResult PLAY_CHAIN = 3;

// One line of the 40-column text grid and its terminator.
constexpr int TEXT_BUFFER_SIZE = 41;

PlayResult play_animation();
