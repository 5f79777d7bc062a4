#include "viewer/sound/sound.h"

#include "viewer/sound/card_path.h"
#include "viewer/sound/speaker_output.h"

uint8_t sound_init(uint8_t try_card) {
  if (try_card != 0 && start_card()) return 1;
  speaker_hook();
  return 0;
}

void sound_shutdown(uint8_t card_flag) {
  if (card_flag != 0)
    card_shutdown();
  else
    speaker_unhook();
}

void clip_start(uint8_t card_flag, const VoiceClip& clip) {
  if (card_flag != 0) {
    card_clip_start(clip);
    return;
  }
  // With the handler out of the vector nothing would end the clip or keep
  // the clock, so nothing starts.
  if (!speaker.hooked) return;
  SpeakerSound sound;
  if (!speaker_sound_of(clip, sound)) {
    if (speaker.speaker_playing != 0) speaker_stop();
    return;
  }
  speaker_play(sound.first_block, sound.bytes_held);
}

uint8_t clip_playing(uint8_t card_flag) {
  if (card_flag != 0) return card_clip_playing();
  return speaker.speaker_playing;
}

void clip_stop(uint8_t card_flag) {
  if (card_flag != 0)
    card_clip_stop();
  else
    speaker_stop();
}

void sound_speaker(uint8_t card_flag, uint8_t on) {
  if (card_flag != 0) {
    card_speaker(on);
    return;
  }
  // Sound off at start-up left the handler out; switching on must bring it
  // back, or the speaker would be chosen and never heard.
  if (on != 0) speaker_hook();
  speaker.speaker_enabled = on;
}
