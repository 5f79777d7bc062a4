#include "viewer/sound/card_path.h"

#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "viewer/sound/card_detect.h"
#include "viewer/sound/card_ports.h"
#include "viewer/sound/voicedrv/voice_driver.h"

CardPathState card_path;

void reset_card_path_state() { card_path = CardPathState{}; }

namespace {
constexpr uint32_t FIRST_BLOCK_WORD_END = VOICE_FIRST_BLOCK_FIELD + 2;
}

FarPtr card_status_address() {
  if (card_path.card_status.is_null()) card_path.card_status = static_alloc(sizeof(uint16_t));
  return card_path.card_status;
}

bool start_card() {
  if ((detect_card() & PROBE_DSP) == 0) return false;
  const uint16_t line = detect_irq();
  if (line == 0) return false;
  voice_driver(VD_SET_PORT, VoiceDriverArgs{.value = SB_BASE_PORT});
  voice_driver(VD_SET_IRQ, VoiceDriverArgs{.value = line});
  voice_driver(VD_INIT);
  // The driver refuses the status word until it is initialised.
  if (voice_driver(VD_SET_STATUS, VoiceDriverArgs{.pointer = card_status_address()}) != 0)
    return false;
  voice_driver(VD_SPEAKER, VoiceDriverArgs{.value = 0});
  voice_driver(VD_SPEAKER, VoiceDriverArgs{.value = 1});
  return true;
}

void card_shutdown() { voice_driver(VD_TERMINATE); }

void card_clip_start(const VoiceClip& clip) {
  // The chain may use the clip from its first block to the clip's end; a
  // first block outside the clip leaves it nothing, which ends at once.
  uint32_t first = clip.length;
  if (clip.length >= FIRST_BLOCK_WORD_END) {
    const FarPtr word = voice_address(clip, VOICE_FIRST_BLOCK_FIELD);
    first = mem_read8(word) | static_cast<uint32_t>(mem_read8(far_step(word, 1))) << 8;
    if (first > clip.length) first = clip.length;
  }
  voice_driver(VD_OUTPUT, VoiceDriverArgs{.length = clip.length - first,
                                          .pointer = voice_address(clip, first)});
}

uint8_t card_clip_playing() { return mem_read8(card_status_address()); }

void card_clip_stop() { voice_driver(VD_STOP); }

void card_speaker(uint8_t on) { voice_driver(VD_SPEAKER, VoiceDriverArgs{.value = on}); }
