/*
 * Walks a clip's block chain and picks out what the speaker can play. voice_first_block and
 * voice_next_block work out offsets and read the block there through voice_block_at;
 * speaker_sound_of follows them to the first sound block, whose header speaker_play later reads
 * through parse_voice_header. Lengths stored in the clip are only claims, so the chain walk checks
 * them against the clip's real length, while parse_voice_header checks nothing and relies on
 * speaker_sound_of having accepted the block.
 */
#include "viewer/sound/voice_blocks.h"

#include "platform/machine/memory.h"
#include "viewer/sound/speaker_output.h"

// A rate too slow for the timer's 16-bit divisor would wrap it and keep the
// clock handler from ever being called; the packs the speaker takes never
// come down to one.
static_assert(PIT_CLOCK / speaker_byte_rate(1, MAX_PACK) <= MAX_TIMER_DIVISOR);

namespace {

constexpr uint32_t OFFSET_WRAP = 0x10000;
constexpr uint16_t SEGMENT_STEP = 0x1000;

uint32_t read_le24(FarPtr p) {
  return mem_read8(p) | static_cast<uint32_t>(mem_read8(far_step(p, 1))) << 8 |
         static_cast<uint32_t>(mem_read8(far_step(p, 2))) << 16;
}

// Whether `count` bytes from `offset` lie inside the clip.
bool inside(const VoiceClip& clip, uint32_t offset, uint32_t count) {
  // Subtracting after the first test cannot go below 0, whereas offset + count could wrap past 32
  // bits.
  return offset <= clip.length && count <= clip.length - offset;
}

}  // namespace

FarPtr far_step(FarPtr p, uint32_t bytes) {
  // 1234:FFFF plus 1 gives 0x10000, one wrap, so the result is 2234:0000.
  const uint64_t offset = static_cast<uint64_t>(p.offset) + bytes;
  const uint64_t wraps = offset / OFFSET_WRAP;
  return FarPtr{static_cast<uint16_t>(p.segment + wraps * SEGMENT_STEP),
                static_cast<uint16_t>(offset % OFFSET_WRAP)};
}

FarPtr voice_address(const VoiceClip& clip, uint32_t offset) {
  return far_step(clip.start, offset);
}

bool voice_header_at(const VoiceClip& clip, uint32_t offset, VoiceBlock& block) {
  if (!inside(clip, offset, VOICE_BLOCK_HEADER_SIZE)) return false;
  const FarPtr at = voice_address(clip, offset);
  block.offset = offset;
  block.type = mem_read8(at);
  block.body_length = read_le24(far_step(at, 1));
  // In a 100-byte clip a block at 26 has room for 100 - 26 - 4 = 70 bytes, so a claimed length of
  // 200 leaves body_held at 70.
  const uint32_t room = clip.length - offset - VOICE_BLOCK_HEADER_SIZE;
  block.body_held = block.body_length < room ? block.body_length : room;
  return true;
}

bool voice_block_at(const VoiceClip& clip, uint32_t offset, VoiceBlock& block) {
  if (!inside(clip, offset, 1)) return false;
  if (mem_read8(voice_address(clip, offset)) == BLOCK_END) {
    block = VoiceBlock{offset, BLOCK_END, 0, 0};
    return true;
  }
  return voice_header_at(clip, offset, block);
}

bool voice_first_block(const VoiceClip& clip, VoiceBlock& block) {
  if (!inside(clip, VOICE_FIRST_BLOCK_FIELD, 2)) return false;
  const FarPtr field = voice_address(clip, VOICE_FIRST_BLOCK_FIELD);
  const uint32_t first = mem_read8(field) | static_cast<uint32_t>(mem_read8(far_step(field, 1)))
                                                << 8;
  return voice_block_at(clip, first, block);
}

bool voice_next_block(const VoiceClip& clip, const VoiceBlock& current, VoiceBlock& next) {
  if (current.type == BLOCK_END) return false;
  // Summed in 64 bits so that it cannot wrap back; each step goes at least 4 bytes forward, which
  // ends the walk on any clip. It is computed before `next` is written, so `current` and `next`
  // may be the same object.
  const uint64_t offset =
      static_cast<uint64_t>(current.offset) + VOICE_BLOCK_HEADER_SIZE + current.body_length;
  if (offset >= clip.length) return false;
  return voice_block_at(clip, static_cast<uint32_t>(offset), next);
}

uint8_t voice_body_byte(const VoiceClip& clip, const VoiceBlock& block, uint32_t index) {
  if (index >= block.body_held) return 0;
  return mem_read8(voice_address(clip, block.offset + VOICE_BLOCK_HEADER_SIZE + index));
}

uint16_t parse_voice_header(FarPtr& cursor, uint32_t& sample_total) {
  cursor = far_step(cursor, 1);
  // Needs a claimed length of at least 2, or the subtraction wraps to a huge total.
  sample_total = read_le24(cursor) - VOICE_SOUND_PREFIX_SIZE;
  cursor = far_step(cursor, 3);
  const uint8_t time_constant = mem_read8(cursor);
  cursor = far_step(cursor, 1);
  const uint8_t pack = mem_read8(cursor);
  cursor = far_step(cursor, 1);
  return speaker_byte_rate(time_constant, pack);
}

bool speaker_sound_of(const VoiceClip& clip, SpeakerSound& sound) {
  // The first sound block of the chain, whatever comes before it: the
  // speaker has no use for silences, markers, repeats or texts.
  VoiceBlock block;
  bool found = voice_first_block(clip, block);
  while (found && block.type != BLOCK_VOICE) found = voice_next_block(clip, block, block);
  // Beyond the two prefix bytes at least one data byte must be held.
  if (!found || block.body_held <= VOICE_SOUND_PREFIX_SIZE) return false;
  const uint8_t time_constant = voice_body_byte(clip, block, 0);
  const uint8_t pack = voice_body_byte(clip, block, 1);
  // 240 gives 1000000 / 16 = 62500 samples a second; 241 would give 66666, more than 16 bits hold.
  if (time_constant == 0 || time_constant > MAX_SPEAKER_TIME_CONSTANT || pack > MAX_PACK)
    return false;
  sound.first_block = voice_address(clip, block.offset);
  sound.bytes_held = block.body_held - VOICE_SOUND_PREFIX_SIZE;
  return true;
}
