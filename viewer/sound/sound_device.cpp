#include "viewer/sound/sound_device.h"

#include "viewer/sound/sound.h"
#include "viewer/sound/sound_state.h"

void start_sound() {
  sound.card_flag = sound_init(sound.card_flag);
  if (static_cast<int8_t>(sound.sound_device) > 0) {
    sound.sound_device = static_cast<SoundDevice>(sound.card_flag + 1);
  } else {
    sound_shutdown(sound.card_flag);
  }
}

void stop_sound() { sound_shutdown(sound.card_flag); }

bool cycle_sound_device() {
  sound_shutdown(sound.card_flag);
  switch (sound.sound_device) {
    case SOUND_NONE:
      sound.sound_device = SOUND_SPEAKER;
      sound.card_flag = sound_init(0);
      break;
    case SOUND_SPEAKER:
      sound.card_flag = sound_init(1);
      sound.sound_device = sound.card_flag == 1 ? SOUND_CARD : SOUND_NONE;
      break;
    case SOUND_CARD:
      sound.sound_device = SOUND_NONE;
      break;
    default:
      return false;
  }
  // What is heard follows the indicator: a failed card leaves the speaker
  // running behind "none", and a toggle during playback may have left it off.
  sound_speaker(sound.card_flag, sound.sound_device != SOUND_NONE ? 1 : 0);
  return true;
}

void toggle_sound() {
  if (sound.sound_device != SOUND_NONE) {
    sound.sound_device = SOUND_NONE;
    sound_speaker(sound.card_flag, 0);
  } else {
    sound.sound_device = static_cast<SoundDevice>(sound.card_flag + 1);
    sound_speaker(sound.card_flag, 1);
  }
}
