/*
 * Keeps the device choice; after a reset, start_sound tries the card first.
 */
#include "viewer/sound/sound_state.h"

SoundState sound;

void reset_sound_state() { sound = SoundState{}; }
