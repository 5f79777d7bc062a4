#pragma once
#include <cstdint>

using PlayResult = uint8_t;
constexpr PlayResult PLAY_ENDED = 1;
constexpr PlayResult PLAY_ESCAPED = 2;
constexpr PlayResult PLAY_CHAIN = 3;

PlayResult play_animation();
