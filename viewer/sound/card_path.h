#pragma once
// The sound card's side of the sound operations: the card detection, then
// the voice driver, with the status word it writes.
#include <cstdint>

#include "platform/machine/far_ptr.h"
#include "viewer/sound/voice_blocks.h"

struct CardPathState {
  // card_status, in machine memory: the driver writes it from its interrupt.
  FarPtr card_status = NULL_FAR;
};
extern CardPathState card_path;
void reset_card_path_state();

// The card_status word's address (taken from the static area on first use).
FarPtr card_status_address();

// Detection and the driver's start; true when the card is usable.
bool start_card();
void card_shutdown();
void card_clip_start(const VoiceClip& clip);
uint8_t card_clip_playing();
void card_clip_stop();
void card_speaker(uint8_t on);
