#pragma once
// The sound operations the rest of the viewer uses. Each takes the card flag
// (1: the sound card, 0: the PC speaker) and goes to that path.
#include <cstdint>

#include "viewer/sound/voice_blocks.h"

// Starts the card when asked and it answers, else the speaker; answers the
// card flag achieved.
uint8_t sound_init(uint8_t try_card);
void sound_shutdown(uint8_t card_flag);
// Plays a clip in the background; on the speaker it replaces one that plays.
void clip_start(uint8_t card_flag, const VoiceClip& clip);
// Non-zero while a clip plays; falls to 0 by itself at the clip's end.
uint8_t clip_playing(uint8_t card_flag);
void clip_stop(uint8_t card_flag);
// Switches only what is heard: the clip keeps its timing and its end. On
// the speaker, switching on after a shutdown puts the handler back in.
void sound_speaker(uint8_t card_flag, uint8_t on);
