/*
 * Passes the player's clip requests to the sound operations, adding the card flag and clip data.
 */
#include "viewer/playback/player_sound.h"

#include "viewer/anim/loader.h"
#include "viewer/sound/sound.h"
#include "viewer/sound/sound_state.h"

bool player_clip_playing() { return clip_playing(sound.card_flag) != 0; }

void player_stop_clip() { clip_stop(sound.card_flag); }

void player_start_clip(uint16_t n) {
  if (n >= animation.header.sound_count || n >= MAX_CLIPS) return;
  // Released clips leave null entries, which must not be started.
  if (animation.clip_table[n].is_null()) return;
  clip_start(sound.card_flag, VoiceClip{animation.clip_table[n], animation.clip_length[n]});
}
