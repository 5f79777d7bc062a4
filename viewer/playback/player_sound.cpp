#include "viewer/playback/player_sound.h"

#include "viewer/anim/loader.h"

// Sound output comes with the sound device; until then clips keep their place
// in the frame list and nothing plays, so no clip is ever reported playing.
bool player_clip_playing() { return false; }

void player_stop_clip() {}

void player_start_clip(uint16_t n) {
  if (n >= animation.header.sound_count || n >= MAX_CLIPS) return;
  if (animation.clip_table[n].is_null()) return;
}
