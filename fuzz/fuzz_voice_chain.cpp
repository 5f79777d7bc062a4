// Any clip image: the chain walk stays inside the clip, agrees block for
// block with a walk over the bytes themselves, always ends, and the speaker
// plays at most the data bytes that lie inside the clip, then ends by itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "platform/machine/clock.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "viewer/sound/sound.h"
#include "viewer/sound/speaker_output.h"
#include "viewer/sound/voice_blocks.h"

namespace {

constexpr size_t MAX_CLIP = 1 << 16;
// Longer than any clip of MAX_CLIP bytes at the lowest byte rate the speaker takes.
constexpr Nanos PLAY_LIMIT = 4 * 3600 * NS_PER_S;

// The chain as the bytes give it, read with checked indexing only.
struct Reference {
  const std::vector<uint8_t>& bytes;
  bool at(uint32_t offset, VoiceBlock& b) const {
    if (offset >= bytes.size()) return false;
    b = VoiceBlock{offset, bytes.at(offset), 0, 0};
    if (b.type == BLOCK_END) return true;
    if (bytes.size() - offset < VOICE_BLOCK_HEADER_SIZE) return false;
    b.body_length = bytes.at(offset + 1) | bytes.at(offset + 2) << 8 |
                    static_cast<uint32_t>(bytes.at(offset + 3)) << 16;
    const size_t room = bytes.size() - offset - VOICE_BLOCK_HEADER_SIZE;
    b.body_held = b.body_length < room ? b.body_length : static_cast<uint32_t>(room);
    return true;
  }
};

bool same(const VoiceBlock& a, const VoiceBlock& b) {
  return a.offset == b.offset && a.type == b.type && a.body_length == b.body_length &&
         a.body_held == b.body_held;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MAX_CLIP) return 0;
  boot_fuzz_machine(nullptr, 0);
  const std::vector<uint8_t> bytes(data, data + size);
  const auto length = static_cast<uint32_t>(size);
  FarPtr block = heap_alloc(length == 0 ? 1 : length);
  if (block.is_null()) std::abort();
  if (length > 0) mem_copy_in(block, bytes.data(), length);
  const VoiceClip clip{block, length};
  const Reference ref{bytes};

  VoiceBlock walked, expected;
  bool more = voice_first_block(clip, walked);
  const bool first_expected =
      size >= VOICE_FIRST_BLOCK_FIELD + 2 &&
      ref.at(bytes.at(VOICE_FIRST_BLOCK_FIELD) | bytes.at(VOICE_FIRST_BLOCK_FIELD + 1) << 8,
             expected);
  if (more != first_expected) std::abort();
  uint32_t blocks = 0;
  while (more) {
    if (!same(walked, expected)) std::abort();
    if (++blocks > length) std::abort();  // each block is at least one byte
    const uint64_t next_offset =
        static_cast<uint64_t>(walked.offset) + VOICE_BLOCK_HEADER_SIZE + walked.body_length;
    const bool next_expected = walked.type != BLOCK_END && next_offset < length &&
                               ref.at(static_cast<uint32_t>(next_offset), expected);
    more = voice_next_block(clip, walked, walked);
    if (more != next_expected) std::abort();
  }

  sound_init(0);
  clip_start(0, clip);
  const Nanos until = clock_now() + PLAY_LIMIT;
  while (clip_playing(0) != 0 && clock_now() < until) clock_wait_next_event();
  if (clip_playing(0) != 0) std::abort();
  // The cursor never went past the clip's last byte.
  const uint32_t read_to = linear_address(speaker.speaker_cursor);
  if (speaker.sample_counter > 0 && read_to > linear_address(block) + length) std::abort();
  sound_shutdown(0);
  return 0;
}
