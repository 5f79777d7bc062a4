#pragma once
// The user's sound choice, kept in the settings.
#include <cstdint>

using SoundDevice = uint8_t;
constexpr SoundDevice SOUND_NONE = 0;
constexpr SoundDevice SOUND_SPEAKER = 1;
constexpr SoundDevice SOUND_CARD = 2;

struct SoundState {
  SoundDevice sound_device = SOUND_SPEAKER;
  uint8_t card_flag = 1;
};
extern SoundState sound;
void reset_sound_state();
