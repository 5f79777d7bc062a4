#pragma once
// The player's use of the sound operations, always with the card flag in use.
#include <cstdint>

bool player_clip_playing();
void player_stop_clip();
// Starts clip n of the loaded animation; a number with no clip behind it
// starts nothing.
void player_start_clip(uint16_t n);
