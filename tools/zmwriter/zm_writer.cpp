/*
 * Builds animation files and voice clips as byte images in memory. Each write_* function makes a
 * zeroed header block of fixed size, fills it in and then appends the variable parts in file
 * order. Counts and lengths come from the data unless an override is set, and an override changes
 * only the stored number, not the data that follows. VoiceClipBuilder writes its header in the
 * constructor and appends one block a call; its bytes can serve as a Clip's data.
 */
#include "tools/zmwriter/zm_writer.h"

#include <algorithm>

#include "common/format/animation_format.h"

namespace zmw {
namespace {

// Low byte first, as are all the multi-byte values written by hand here.
void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put_bytes(std::string& out, const Bytes& b) { out.append(b.begin(), b.end()); }

// A short palette is filled up with zeros and a long one is cut, so the field has no stale bytes.
void put_palette(uint8_t* field, const Bytes& palette) {
  std::fill(field, field + ZM_PALETTE_SIZE, 0);
  std::copy_n(palette.begin(), std::min(palette.size(), ZM_PALETTE_SIZE), field);
}

void put_text(uint8_t* field, size_t size, const std::string& text) {
  encode_text_field(text.substr(0, size).c_str(), field, size);
}

// Copies the bytes without encoding them, so a caller can store a field that put_text would not
// produce.
void put_raw_field(uint8_t* field, size_t size, const Bytes& raw) {
  std::fill(field, field + size, 0);
  std::copy_n(raw.begin(), std::min(raw.size(), size), field);
}

void put_screens(std::string& out, const std::vector<Bytes>& screens) {
  for (const Bytes& s : screens) {
    Bytes block = s;
    // A longer screen is cut to the block size, so the frame list always starts at a whole number
    // of blocks.
    block.resize(SCREEN_BLOCK_SIZE, 0);
    put_bytes(out, block);
  }
}

}  // namespace

Picture solid_picture(int16_t width, int16_t height, uint8_t colour) {
  Picture p{width, height, {}};
  // The product is taken as int, which holds any product of two int16_t values. A zero or negative
  // product gives no pixels, while width and height are stored as given.
  p.pixels.assign(static_cast<size_t>(std::max(0, width * height)), colour);
  return p;
}

Picture pattern_picture(int16_t width, int16_t height, uint8_t seed) {
  Picture p{width, height, {}};
  const int n = std::max(0, width * height);
  p.pixels.resize(static_cast<size_t>(n));
  // The cast wraps at 256: with seed 250, pixel 6 is 0.
  for (int i = 0; i < n; ++i) p.pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(i + seed);
  return p;
}

Bytes test_palette() {
  Bytes p(ZM_PALETTE_SIZE);
  // Values stay below 64 and run on across the entries: entry 21 is (63, 0, 1).
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i % 64);
  return p;
}

// Encodes the text as write_v3 does for a plain author and sums the stored form, so both give the
// same value for the same text.
uint16_t author_check_for(const std::string& author) {
  uint8_t field[ZM_TEXT_FIELD_SIZE];
  put_text(field, ZM_TEXT_FIELD_SIZE, author);
  return author_check_sum(field, ZM_TEXT_FIELD_SIZE);
}

std::string write_v3(const AnimationV3& a) {
  AnimationHeader h;
  h.version = a.version;
  h.screen_format = a.screen_format;
  // A raw field, when set, wins over the plain text; the author below follows the same rule.
  if (a.title_field) {
    put_raw_field(h.title, ZM_TEXT_FIELD_SIZE, *a.title_field);
  } else {
    put_text(h.title, ZM_TEXT_FIELD_SIZE, a.title);
  }
  if (a.author_field) {
    put_raw_field(h.author, ZM_TEXT_FIELD_SIZE, *a.author_field);
  } else {
    put_text(h.author, ZM_TEXT_FIELD_SIZE, a.author);
  }
  // An explicit value wins over the flag. The computed one sums the field already stored in h, raw
  // or encoded, so this must come after the author is filled in.
  if (a.author_check_value) {
    h.author_check = *a.author_check_value;
  } else if (a.author_check) {
    h.author_check = author_check_sum(h.author, ZM_TEXT_FIELD_SIZE);
  }
  // The casts keep the low 16 bits: 65536 pictures would be counted as 0.
  h.picture_count = a.picture_count.value_or(static_cast<uint16_t>(a.pictures.size()));
  h.frame_list_length = a.frame_list_length.value_or(static_cast<uint16_t>(a.frames.size()));
  h.sound_count = a.sound_count.value_or(static_cast<uint16_t>(a.clips.size()));
  put_palette(h.palette, a.palette);

  std::string out(ANIMATION_HEADER_SIZE, '\0');
  encode_animation_header(h, reinterpret_cast<uint8_t*>(out.data()));
  // The pixels are written as they are, with no check against width * height, so a picture of the
  // wrong size shifts everything after it.
  for (const Picture& p : a.pictures) {
    put16(out, static_cast<uint16_t>(p.width));
    put16(out, static_cast<uint16_t>(p.height));
    put_bytes(out, p.pixels);
  }
  for (uint16_t f : a.frames) put16(out, f);
  for (const Clip& c : a.clips) {
    // Each clip is a 4-byte length, the spare byte and the data; the length covers neither itself
    // nor the spare byte.
    put32(out, c.length.value_or(static_cast<uint32_t>(c.data.size())));
    out.push_back(static_cast<char>(c.spare));
    put_bytes(out, c.data);
  }
  return out;
}

std::string write_v2(const AnimationV2& a) {
  std::string out(ANIMATION_HEADER_V2_SIZE, '\0');
  // Points into out's own buffer. Appending may move that buffer, so every header field must be
  // written before put_screens.
  auto* h = reinterpret_cast<uint8_t*>(out.data());
  h[HDR_VERSION] = ZM_VERSION_2;
  h[HDR_V2_SCREEN_FORMAT] = a.screen_format;
  put_text(h + HDR_V2_TITLE, ZM_OLD_TEXT_FIELD_SIZE, a.title);
  put_text(h + HDR_V2_AUTHOR, ZM_OLD_TEXT_FIELD_SIZE, a.author);
  // This count is a single byte: 256 screens would be stored as 0.
  h[HDR_V2_SCREEN_COUNT] = a.screen_count.value_or(static_cast<uint8_t>(a.screens.size()));
  write_le16(h + HDR_V2_FRAME_COUNT,
             a.frame_count.value_or(static_cast<uint16_t>(a.frames.size())));
  put_palette(h + HDR_V2_PALETTE, a.palette);
  put_screens(out, a.screens);
  for (uint16_t f : a.frames) put16(out, f);
  return out;
}

// Unlike version 2 the header gets no author and no screen format here, and frame entries are
// appended as single bytes. The rule about filling the header before appending holds here too.
std::string write_v1(const AnimationV1& a) {
  std::string out(ANIMATION_HEADER_V1_SIZE, '\0');
  auto* h = reinterpret_cast<uint8_t*>(out.data());
  h[HDR_VERSION] = ZM_VERSION_1;
  put_text(h + HDR_V1_TITLE, ZM_OLD_TEXT_FIELD_SIZE, a.title);
  h[HDR_V1_SCREEN_COUNT] = a.screen_count.value_or(static_cast<uint8_t>(a.screens.size()));
  write_le16(h + HDR_V1_FRAME_COUNT,
             a.frame_count.value_or(static_cast<uint16_t>(a.frames.size())));
  put_palette(h + HDR_V1_PALETTE, a.palette);
  put_screens(out, a.screens);
  put_bytes(out, a.frames);
  return out;
}

VoiceClipBuilder::VoiceClipBuilder(uint16_t first_block_offset) {
  // An offset below 26 is raised to 26, since the first block must not overlap the header.
  const uint16_t offset = std::max(first_block_offset, VOICE_HEADER_SIZE);
  static const char kTag[] = "ZM test voice clip";  // 18 characters + NUL
  bytes_.assign(offset, 0);
  // The tag with its NUL fills bytes 0 to 18, just up to the 0x1A at 19.
  std::copy_n(kTag, sizeof kTag, bytes_.begin());
  bytes_[19] = 0x1A;
  bytes_[20] = static_cast<uint8_t>(offset & 0xFF);
  bytes_[21] = static_cast<uint8_t>(offset >> 8);
  const uint16_t format_version = 0x010A;
  // The check is the version's complement plus 0x1234, cut to 16 bits: 0xFEF5 + 0x1234 = 0x11129,
  // stored as 0x1129, so bytes 24 and 25 are 0x29 and 0x11.
  const auto check = static_cast<uint16_t>(~format_version + 0x1234);
  bytes_[22] = static_cast<uint8_t>(format_version & 0xFF);
  bytes_[23] = static_cast<uint8_t>(format_version >> 8);
  bytes_[24] = static_cast<uint8_t>(check & 0xFF);
  bytes_[25] = static_cast<uint8_t>(check >> 8);
}

// A block is a type byte, a 3-byte length, low byte first, and the body. The length does not count
// these four bytes, and a body must stay below 2^24 bytes to fit it. Returns the builder so that
// calls can be chained.
VoiceClipBuilder& VoiceClipBuilder::block(uint8_t type, const Bytes& body) {
  const auto length = static_cast<uint32_t>(body.size());
  bytes_.push_back(type);
  bytes_.push_back(static_cast<uint8_t>(length & 0xFF));
  bytes_.push_back(static_cast<uint8_t>((length >> 8) & 0xFF));
  bytes_.push_back(static_cast<uint8_t>((length >> 16) & 0xFF));
  bytes_.insert(bytes_.end(), body.begin(), body.end());
  return *this;
}

VoiceClipBuilder& VoiceClipBuilder::voice(uint8_t time_constant, uint8_t pack, const Bytes& data) {
  // The two parameter bytes belong to the body: 100 data bytes give a block length of 102.
  Bytes body{time_constant, pack};
  body.insert(body.end(), data.begin(), data.end());
  return block(VOICE_SOUND, body);
}

VoiceClipBuilder& VoiceClipBuilder::continuation(const Bytes& data) {
  return block(VOICE_CONTINUE, data);
}

VoiceClipBuilder& VoiceClipBuilder::silence(uint16_t duration, uint8_t time_constant) {
  return block(VOICE_SILENCE, {static_cast<uint8_t>(duration & 0xFF),
                               static_cast<uint8_t>(duration >> 8), time_constant});
}

VoiceClipBuilder& VoiceClipBuilder::marker(uint16_t value) {
  return block(VOICE_MARKER,
               {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
}

VoiceClipBuilder& VoiceClipBuilder::text(const std::string& text) {
  Bytes body(text.begin(), text.end());
  // The closing NUL is part of the body and counts in the length.
  body.push_back(0);
  return block(VOICE_TEXT, body);
}

VoiceClipBuilder& VoiceClipBuilder::repeat(uint16_t count) {
  return block(VOICE_REPEAT,
               {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)});
}

VoiceClipBuilder& VoiceClipBuilder::repeat_end() { return block(VOICE_REPEAT_END, {}); }

VoiceClipBuilder& VoiceClipBuilder::end() {
  // The end mark is a lone type byte with no length, so it cannot go through block().
  bytes_.push_back(VOICE_END);
  return *this;
}

Bytes square_wave(uint32_t count, uint32_t period, uint8_t low, uint8_t high) {
  Bytes out(count);
  // A period below 2 is raised to 2, which also keeps the modulus from being zero. The wave starts
  // high, and an odd period has the longer half low: 5 gives two high, three low.
  const uint32_t p = std::max<uint32_t>(period, 2);
  for (uint32_t i = 0; i < count; ++i) out[i] = (i % p) < p / 2 ? high : low;
  return out;
}

}  // namespace zmw
