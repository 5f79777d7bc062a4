#pragma once
// Sound clips as voice blocks: the clip header, the block chain, and the
// header of the first sound block as the speaker reads it.
#include <cstdint>

#include "platform/machine/far_ptr.h"

// Block types.
constexpr uint8_t BLOCK_END = 0;
constexpr uint8_t BLOCK_VOICE = 1;
constexpr uint8_t BLOCK_CONTINUE = 2;
constexpr uint8_t BLOCK_SILENCE = 3;
constexpr uint8_t BLOCK_MARKER = 4;
constexpr uint8_t BLOCK_TEXT = 5;
constexpr uint8_t BLOCK_REPEAT = 6;
constexpr uint8_t BLOCK_REPEAT_END = 7;

// The word at this byte of a clip is the offset of its first block.
constexpr uint32_t VOICE_FIRST_BLOCK_FIELD = 20;
// Type byte and a 24-bit body length.
constexpr uint32_t VOICE_BLOCK_HEADER_SIZE = 4;
// Time constant and pack, ahead of the sound data of a BLOCK_VOICE.
constexpr uint32_t VOICE_SOUND_PREFIX_SIZE = 2;
constexpr uint16_t REPEAT_ENDLESSLY = 0xFFFF;
// Above this the sample rate no longer fits the speaker's 16-bit rate.
constexpr uint8_t MAX_SPEAKER_TIME_CONSTANT = 240;
// The sample rate is 1000000 / (TIME_CONSTANT_BASE - time constant).
constexpr uint32_t TIME_CONSTANT_BASE = 256;
constexpr uint32_t MICROSECONDS_PER_SECOND = 1000000;
// Packs above this select no transfer command of the voice driver.
constexpr uint8_t MAX_PACK = 10;

// A clip as the loader stored it: its block and how many bytes it holds.
// Nothing past `length` bytes from `start` belongs to the clip.
struct VoiceClip {
  FarPtr start = NULL_FAR;
  uint32_t length = 0;
};

// One block header of a clip's chain.
struct VoiceBlock {
  uint32_t offset = 0;  // from byte 0 of the clip
  uint8_t type = BLOCK_END;
  uint32_t body_length = 0;  // as the header claims (0 for BLOCK_END)
  uint32_t body_held = 0;    // the part of the body that lies inside the clip
};

// `bytes` further on, carrying an offset that wraps into the segment (0x1000
// a wrap), so the address stays the linear one however far it goes.
FarPtr far_step(FarPtr p, uint32_t bytes);

// The address of byte `offset` of the clip, counted the way the clip's own
// first-block word is: added to the offset part of the clip's address.
FarPtr voice_address(const VoiceClip& clip, uint32_t offset);

// Reads the block whose type byte is at `offset`. False when even its header
// does not lie wholly inside the clip; a BLOCK_END needs only its one byte.
bool voice_block_at(const VoiceClip& clip, uint32_t offset, VoiceBlock& block);
// The same for a four-byte header whatever its type byte says.
bool voice_header_at(const VoiceClip& clip, uint32_t offset, VoiceBlock& block);
// The block named by the clip's first-block word.
bool voice_first_block(const VoiceClip& clip, VoiceBlock& block);
// The block behind `current`, found by its length. False after a BLOCK_END
// and when the next block would start outside the clip.
bool voice_next_block(const VoiceClip& clip, const VoiceBlock& current, VoiceBlock& next);
// Byte `index` of a block's body; only indices below body_held are read.
uint8_t voice_body_byte(const VoiceClip& clip, const VoiceBlock& block, uint32_t index);

// The speaker's data bytes a second for a sound block's time constant and
// pack. Both divisors are 8-bit: a time constant of 0 or a pack of 255 makes
// one 0, which answers no rate.
constexpr uint16_t speaker_byte_rate(uint8_t time_constant, uint8_t pack) {
  const auto period = static_cast<uint8_t>(TIME_CONSTANT_BASE - time_constant);
  const auto per_byte = static_cast<uint8_t>(pack + 1);
  if (period == 0 || per_byte == 0) return 0;
  const auto sample_rate = static_cast<uint16_t>(MICROSECONDS_PER_SECOND / period);
  return static_cast<uint16_t>(sample_rate / per_byte);
}

// From a BLOCK_VOICE: moves `cursor` onto the first sound byte and answers
// the data bytes per second; `sample_total` gets the number of data bytes
// the block header claims.
uint16_t parse_voice_header(FarPtr& cursor, uint32_t& sample_total);

// What the speaker would play of a clip: the chain's first BLOCK_VOICE
// (where parse_voice_header starts) and how many of its data bytes lie
// inside the clip. False for a clip it cannot play: no such block inside
// the clip, a rate or pack it cannot make, or a sound block without data.
struct SpeakerSound {
  FarPtr first_block = NULL_FAR;
  uint32_t bytes_held = 0;
};
bool speaker_sound_of(const VoiceClip& clip, SpeakerSound& sound);
