/*
 * Reads a WAV file whole into memory and turns its first sound chunk into one signed sum per
 * frame, stored with the channel count and the rate. The file is loaded before any parsing; the
 * parser then walks the chunks in file order and stops at the sound, which must come after its
 * format. A failure travels up as a short reason, and the loader puts the path in front of it.
 */
#include "platform/host/mic_input.h"

#include <cstring>

#include "platform/host/os/host_files.h"

namespace {
constexpr size_t TAG_BYTES = 4;
constexpr size_t CHUNK_HEADER_BYTES = 8;
constexpr size_t RIFF_HEADER_BYTES = 12;
constexpr size_t FMT_MIN_BYTES = 16;
constexpr uint16_t FORMAT_PCM = 1;
// WAVE_FORMAT_EXTENSIBLE: the real format is the GUID of its sub-format,
// whose first word is the plain format code and the rest a fixed tail.
constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
constexpr size_t EXTENSIBLE_MIN_BYTES = 40;
constexpr size_t SUBFORMAT_AT = 24;
constexpr size_t SUBFORMAT_TAIL_AT = 4;
constexpr uint8_t SUBFORMAT_TAIL[] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                      0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint16_t CHANNELS_MAX = 8;
constexpr int BYTE_BITS = 8;
constexpr size_t READ_BLOCK = 64 * 1024;

// Little-endian, with no bounds check: the caller must know that both bytes lie inside `b`.
uint16_t u16_at(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << BYTE_BITS));
}
uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
  return u16_at(b, at) | static_cast<uint32_t>(u16_at(b, at + 2)) << 16;
}
bool tag_at(const std::vector<uint8_t>& b, size_t at, const char* tag) {
  return std::memcmp(&b[at], tag, TAG_BYTES) == 0;
}

// The format code of a "fmt " chunk of `size` bytes at `body`, looking
// through an extensible one to its sub-format; 0 when it names none.
uint32_t format_code(const std::vector<uint8_t>& b, size_t body, uint64_t size) {
  const uint16_t format = u16_at(b, body);
  if (format != FORMAT_EXTENSIBLE) return format;
  // The last byte compared below is at 24 + 4 + 12 = 40 from the chunk's body, so a shorter chunk
  // can't be looked into.
  if (size < EXTENSIBLE_MIN_BYTES) return 0;
  const size_t sub = body + SUBFORMAT_AT;
  if (std::memcmp(&b[sub + SUBFORMAT_TAIL_AT], SUBFORMAT_TAIL, sizeof SUBFORMAT_TAIL) != 0)
    return 0;
  return u32_at(b, sub);
}

// Adds up the channels of each whole frame of 8- or 16-bit samples.
void mix_frames(const uint8_t* data, size_t bytes, uint16_t channels, uint16_t bits,
                MicSound& out) {
  // Relies on the parser having let through only 8 or 16 bits and at least one channel; otherwise
  // the frame size could be 0 and the division below would fail.
  const size_t sample_bytes = bits / BYTE_BITS;
  const size_t frame = channels * sample_bytes;
  out.channels = channels;
  // Bytes after the last whole frame are dropped: 10 bytes of 16-bit stereo make 2 frames of 4
  // bytes.
  out.frame_sums.assign(bytes / frame, 0);
  for (size_t f = 0; f < out.frame_sums.size(); ++f) {
    int32_t sum = 0;
    for (size_t c = 0; c < channels; ++c) {
      const uint8_t* p = data + f * frame + c * sample_bytes;
      // 8-bit samples are unsigned around 128 and are brought to the 16-bit scale: 0 becomes
      // -32768 and 255 becomes 32512. Even 8 channels at full level add up to only -262144, well
      // within 32 bits.
      sum += bits == 8 ? (p[0] - 128) * 256 : static_cast<int16_t>(p[0] | p[1] << BYTE_BITS);
    }
    out.frame_sums[f] = sum;
  }
}

// The whole file, refusing what is not a plain file or is too large.
int read_whole(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
  HostFile folder, file;
  std::string name = host_path_name(path);
  if (int e = host_open_folder(host_path_folder(path), folder)) return e;
  if (int e = host_open_in(folder, name, HostAccess::read, true, file)) return e;
  HostInfo info;
  if (int e = host_info(file, info)) return e;
  if (info.kind != HostKind::file) {
    reason = "not a plain file";
    // A negative result means `reason` is already set; positive ones are error numbers that the
    // caller turns into text.
    return -1;
  }
  if (info.size > MIC_FILE_MAX_BYTES) {
    reason = "larger than 64 MB";
    return -1;
  }
  bytes.clear();
  for (;;) {
    size_t at = bytes.size();
    // Checked again on what was really read, since a file can grow after its size was taken.
    if (at > MIC_FILE_MAX_BYTES) {
      reason = "larger than 64 MB";
      return -1;
    }
    bytes.resize(at + READ_BLOCK);
    size_t done = 0;
    if (int e = host_read(file, bytes.data() + at, READ_BLOCK, done)) return e;
    // A read may return less than a block, so the buffer is cut back to the bytes that came; a
    // read of nothing marks the end.
    bytes.resize(at + done);
    if (done == 0) return 0;
  }
}
}  // namespace

bool parse_mic_wav(const std::vector<uint8_t>& b, MicSound& out, std::string& reason) {
  if (b.size() < RIFF_HEADER_BYTES || !tag_at(b, 0, "RIFF") || !tag_at(b, 8, "WAVE")) {
    reason = "not a WAV file";
    return false;
  }
  bool have_format = false;
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  size_t at = RIFF_HEADER_BYTES;
  while (b.size() - at >= CHUNK_HEADER_BYTES) {
    uint64_t size = u32_at(b, at + TAG_BYTES);
    size_t body = at + CHUNK_HEADER_BYTES;
    const bool data = tag_at(b, at, "data");
    // A sound chunk cut short, or of the size a writer to a pipe leaves
    // (0xFFFFFFFF), holds what is there.
    if (size > b.size() - body) {
      if (!data) {
        reason = "a chunk runs past the end of the file";
        return false;
      }
      size = b.size() - body;
    }
    if (tag_at(b, at, "fmt ")) {
      if (size < FMT_MIN_BYTES) {
        reason = "its format chunk is too short";
        return false;
      }
      uint32_t format = format_code(b, body, size);
      channels = u16_at(b, body + 2);
      rate = u32_at(b, body + 4);
      uint16_t align = u16_at(b, body + 12);
      bits = u16_at(b, body + 14);
      // The alignment must equal the packed frame size, 4 for 16-bit stereo, because the mixing
      // steps through frames with no gaps between them.
      if (format != FORMAT_PCM || (bits != 8 && bits != 16) || channels == 0 ||
          channels > CHANNELS_MAX || align != channels * (bits / BYTE_BITS)) {
        reason = "not integer PCM of 8 or 16 bits, 1 to 8 channels";
        return false;
      }
      if (rate == 0 || rate > MIC_RATE_MAX_HZ) {
        reason = "its rate is not 1 to 192000 samples a second";
        return false;
      }
      have_format = true;
    } else if (data) {
      if (!have_format) {
        reason = "its sound comes before its format";
        return false;
      }
      mix_frames(b.data() + body, static_cast<size_t>(size), channels, bits, out);
      if (out.frame_sums.empty()) {
        reason = "its sound chunk holds no whole sample";
        return false;
      }
      out.rate_hz = rate;
      return true;
    }
    // Chunks are padded to an even length: a size of 5 moves on by 6.
    at = body + static_cast<size_t>(size) + (size & 1);
    // The pad byte of an odd last chunk may be absent, which puts `at` one past the end; going on
    // would wrap the unsigned subtraction in the loop's condition.
    if (at > b.size()) break;
  }
  reason = have_format ? "no sound in it" : "no format chunk";
  return false;
}

bool load_mic_sound(const std::string& path, MicSound& out, std::string& error) {
  std::vector<uint8_t> bytes;
  std::string reason;
  int e = read_whole(path, bytes, reason);
  if (e > 0) reason = std::strerror(e);
  if (e != 0 || !parse_mic_wav(bytes, out, reason)) {
    error = "mic " + path + ": " + reason;
    return false;
  }
  return true;
}
