/*
 * Follows the chain of voice blocks in a clip, lists them in its ClipInfo and works out how long
 * they play. ClipReader turns offsets within the clip into file offsets and refuses reads past the
 * held bytes; summarize_clip uses it to step from one block to the next. The time is worked out in
 * a second pass over the finished list, as a block can depend on those before it. Totals are added
 * to the ClipInfo, so it has to come in with `held` set and no blocks yet.
 */
#include "programs/inspect/voice_summary.h"

#include <cmath>

#include "viewer/sound/voice_blocks.h"

namespace inspect {

namespace {

constexpr double MICROSECONDS_PER_SECOND = 1e6;
// Packings 0 to 3 hold 1 to 4 samples a byte; the others are not timed.
constexpr uint8_t LAST_TIMED_PACK = 3;

// The difference is the microseconds one sample lasts: 125 gives 8000 samples a second, and 90
// gives 11111, the fraction being dropped.
uint32_t sample_rate(uint8_t time_constant) {
  return static_cast<uint32_t>(MICROSECONDS_PER_SECOND) / (TIME_CONSTANT_BASE - time_constant);
}

class ClipReader {
 public:
  ClipReader(FilmFile& file, uint64_t data_offset, uint32_t held)
      : file_(file), base_(data_offset), held_(held) {}

  bool bytes(uint32_t offset, uint32_t count, uint8_t* out) {
    // Written as a subtraction because offset + count could wrap in 32 bits. With 100 bytes held,
    // 20 bytes from offset 90 are refused, since only 10 remain.
    if (offset > held_ || count > held_ - offset) return false;
    return file_.read_exactly(base_ + offset, count, out);
  }

  bool block(uint32_t offset, VoiceBlockInfo& b) {
    uint8_t header[VOICE_BLOCK_HEADER_SIZE] = {};
    // The type is read alone first: an end block is a single byte without a length, and may be the
    // last byte held.
    if (!bytes(offset, 1, header)) return false;
    b = VoiceBlockInfo{};
    b.offset = offset;
    b.type = header[0];
    if (b.type == BLOCK_END) return true;
    if (!bytes(offset, VOICE_BLOCK_HEADER_SIZE, header)) return false;
    // A 24-bit length, low byte first: 0x10 0x27 0x00 is 10000.
    b.length =
        header[1] | static_cast<uint32_t>(header[2]) << 8 | static_cast<uint32_t>(header[3]) << 16;
    const uint32_t room = held_ - offset - VOICE_BLOCK_HEADER_SIZE;
    const uint32_t body_held = b.length < room ? b.length : room;
    uint8_t body[3] = {};
    // Reads at most the three bytes the cases below look at. Those that a short body lacks stay 0,
    // and the block is still listed.
    bytes(offset + VOICE_BLOCK_HEADER_SIZE, body_held < 3 ? body_held : 3, body);
    switch (b.type) {
      case BLOCK_VOICE:
        b.time_constant = body[0];
        b.pack = body[1];
        b.rate = sample_rate(b.time_constant);
        // Counted from the bytes held, not those claimed, so a cut block is timed by the sound
        // that is there.
        b.data_bytes =
            body_held > VOICE_SOUND_PREFIX_SIZE ? body_held - VOICE_SOUND_PREFIX_SIZE : 0;
        break;
      case BLOCK_CONTINUE:
        b.data_bytes = body_held;
        break;
      case BLOCK_SILENCE:
        b.value = static_cast<uint16_t>(body[0] | body[1] << 8);
        b.time_constant = body[2];
        b.rate = sample_rate(b.time_constant);
        break;
      case BLOCK_MARKER:
      case BLOCK_REPEAT:
        b.value = static_cast<uint16_t>(body[0] | body[1] << 8);
        break;
      default:
        break;
    }
    return true;
  }

 private:
  FilmFile& file_;
  uint64_t base_;
  uint32_t held_;
};

// The chain's playing time in microseconds; none for an endless repeat or
// a packing that is not timed.
std::optional<double> chain_microseconds(ClipInfo& clip) {
  double total = 0, stretch = 0;
  bool in_repeat = false;
  uint16_t repeats = 0;
  uint32_t rate = 0;
  uint8_t pack = 0;
  for (VoiceBlockInfo& b : clip.blocks) {
    double us = 0;
    if (b.type == BLOCK_VOICE || b.type == BLOCK_CONTINUE) {
      if (b.type == BLOCK_VOICE) {
        rate = b.rate;
        pack = b.pack;
      } else {
        // A continuing block has no rate or packing of its own. It takes those of the last voice
        // block, and they are stored in the clip's list too.
        b.rate = rate;
        b.pack = pack;
      }
      // The rate is still 0 when sound continues before any voice block, and dividing by it would
      // give no usable time.
      if (pack > LAST_TIMED_PACK || rate == 0) return std::nullopt;
      // 8000 bytes of packing 1 at rate 8000 are 16000 samples, so two seconds.
      us = static_cast<double>(b.data_bytes) * (pack + 1) * MICROSECONDS_PER_SECOND / rate;
    } else if (b.type == BLOCK_SILENCE) {
      // The stored value is one less than the length in samples: 7999 at rate 8000 is one second.
      us = (b.value + 1.0) * MICROSECONDS_PER_SECOND / b.rate;
    } else if (b.type == BLOCK_REPEAT) {
      in_repeat = true;
      repeats = b.value;
      stretch = 0;
      if (repeats == REPEAT_ENDLESSLY) return std::nullopt;
    } else if (b.type == BLOCK_REPEAT_END && in_repeat) {
      // The first pass is already in the total, so only the extra ones are added: a 2-second
      // stretch with a value of 3 plays 8 seconds.
      total += stretch * repeats;
      in_repeat = false;
    }
    total += us;
    if (in_repeat) stretch += us;
  }
  return total;
}

}  // namespace

const char* block_name(uint8_t type) {
  switch (type) {
    case BLOCK_END:
      return "END";
    case BLOCK_VOICE:
      return "VOICE";
    case BLOCK_CONTINUE:
      return "CONTINUE";
    case BLOCK_SILENCE:
      return "SILENCE";
    case BLOCK_MARKER:
      return "MARKER";
    case BLOCK_TEXT:
      return "TEXT";
    case BLOCK_REPEAT:
      return "REPEAT";
    case BLOCK_REPEAT_END:
      return "REPEAT_END";
    default:
      return "OTHER";
  }
}

void summarize_clip(FilmFile& file, uint64_t data_offset, ClipInfo& clip) {
  ClipReader reader(file, data_offset, clip.held);
  uint8_t field[2] = {};
  if (!reader.bytes(VOICE_FIRST_BLOCK_FIELD, sizeof field, field)) return;
  // Kept in 64 bits so that adding a block's length cannot wrap; the loop test against `held` then
  // makes the cast to 32 bits exact.
  uint64_t offset = field[0] | field[1] << 8;
  VoiceBlockInfo b;
  while (offset < clip.held && reader.block(static_cast<uint32_t>(offset), b)) {
    // Tested once a further block has been read, so a chain of exactly MAX_LISTED_BLOCKS is not
    // marked as cut.
    if (clip.blocks.size() == MAX_LISTED_BLOCKS) {
      clip.blocks_cut = true;
      return;
    }
    clip.blocks.push_back(b);
    if (b.type == BLOCK_VOICE && clip.rate == 0) {
      clip.rate = b.rate;
      clip.pack = b.pack;
    }
    clip.data_bytes += b.data_bytes;
    if (b.type == BLOCK_END) break;
    offset += VOICE_BLOCK_HEADER_SIZE + uint64_t{b.length};
  }
  const std::optional<double> us = chain_microseconds(clip);
  if (us) clip.duration_ms = static_cast<uint64_t>(std::llround(*us / 1000.0));
}

}  // namespace inspect
