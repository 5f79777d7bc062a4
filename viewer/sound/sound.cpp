#include "viewer/sound/sound.h"

#include "viewer/sound/speaker_output.h"

namespace {

// The card is driven by the voice driver once card detection has found it.
// Neither exists on this machine yet, so a wish for the card always ends on
// the speaker, which is what an unanswered card does anyway; the card
// branches below are never reached with a card flag of 1 from sound_init.
bool start_card() { return false; }

}  // namespace

uint8_t sound_init(uint8_t try_card) {
  if (try_card != 0 && start_card()) return 1;
  speaker_hook();
  return 0;
}

void sound_shutdown(uint8_t card_flag) {
  if (card_flag == 0) speaker_unhook();
}

void clip_start(uint8_t card_flag, const VoiceClip& clip) {
  if (card_flag != 0) return;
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
  if (card_flag != 0) return 0;
  return speaker.speaker_playing;
}

void clip_stop(uint8_t card_flag) {
  if (card_flag == 0) speaker_stop();
}

void sound_speaker(uint8_t card_flag, uint8_t on) {
  if (card_flag == 0) speaker.speaker_enabled = on;
}
