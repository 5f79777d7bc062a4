#pragma once
// Our own writer of ZM animation files, all three versions, for fixtures and demos.
// Each write_* returns the whole file image; a test hands it to
// TestMachine::write_file. The overrides make deliberately broken files.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zmw {

using Bytes = std::vector<uint8_t>;

struct Picture {
  int16_t width = 0;
  int16_t height = 0;
  Bytes pixels;  // width * height bytes, row by row
};

// A picture of one colour.
Picture solid_picture(int16_t width, int16_t height, uint8_t colour);
// A picture whose pixel (x, y) is (x + y * width + seed) mod 256, so each
// byte of a load can be checked.
Picture pattern_picture(int16_t width, int16_t height, uint8_t seed = 0);

struct Clip {
  Bytes data;         // the voice clip image
  uint8_t spare = 0;  // the byte after the length
  // Written as the length field instead of data.size().
  std::optional<uint32_t> length;
};

// Palette entries r, g, b = (3i, 3i + 1, 3i + 2) mod 64.
Bytes test_palette();

struct AnimationV3 {
  uint8_t version = 3;
  uint8_t screen_format = 0;
  std::string title;
  std::string author;
  // The author check: none (0), the value a viewer computes, or any value.
  bool author_check = false;
  std::optional<uint16_t> author_check_value;
  Bytes palette = test_palette();
  std::vector<Picture> pictures;
  std::vector<uint16_t> frames;
  std::vector<Clip> clips;
  // Header counts instead of the sizes of the vectors above.
  std::optional<uint16_t> picture_count;
  std::optional<uint16_t> frame_list_length;
  std::optional<uint16_t> sound_count;
  // Raw 40-byte text fields (stored form) instead of title / author.
  std::optional<Bytes> title_field;
  std::optional<Bytes> author_field;
};

std::string write_v3(const AnimationV3& a);

// The check value a viewer computes for an author text.
uint16_t author_check_for(const std::string& author);

struct AnimationV2 {
  uint8_t screen_format = 0;
  std::string title;   // at most 20 characters kept
  std::string author;  // at most 20 characters kept
  Bytes palette = test_palette();
  std::vector<Bytes> screens;  // 64000 bytes each (shorter ones are zero-padded)
  std::vector<uint16_t> frames;
  std::optional<uint8_t> screen_count;
  std::optional<uint16_t> frame_count;
};

std::string write_v2(const AnimationV2& a);

struct AnimationV1 {
  std::string title;  // at most 20 characters kept
  Bytes palette = test_palette();
  std::vector<Bytes> screens;  // 64000 bytes each (shorter ones are zero-padded)
  Bytes frames;                // one byte an entry
  std::optional<uint8_t> screen_count;
  std::optional<uint16_t> frame_count;
};

std::string write_v1(const AnimationV1& a);

// Voice block types.
constexpr uint8_t VOICE_END = 0;
constexpr uint8_t VOICE_SOUND = 1;
constexpr uint8_t VOICE_CONTINUE = 2;
constexpr uint8_t VOICE_SILENCE = 3;
constexpr uint8_t VOICE_MARKER = 4;
constexpr uint8_t VOICE_TEXT = 5;
constexpr uint8_t VOICE_REPEAT = 6;
constexpr uint8_t VOICE_REPEAT_END = 7;

constexpr uint16_t VOICE_HEADER_SIZE = 26;
constexpr size_t VOICE_FIRST_BLOCK_FIELD = 20;

// Builds a voice clip: a 26-byte file header whose word at byte 20 gives
// the first block's offset, then the blocks in the order added.
class VoiceClipBuilder {
 public:
  // First block at `first_block_offset` (26 or more; the gap is zeros).
  explicit VoiceClipBuilder(uint16_t first_block_offset = VOICE_HEADER_SIZE);

  VoiceClipBuilder& voice(uint8_t time_constant, uint8_t pack, const Bytes& data);
  VoiceClipBuilder& continuation(const Bytes& data);
  VoiceClipBuilder& silence(uint16_t duration, uint8_t time_constant);
  VoiceClipBuilder& marker(uint16_t value);
  VoiceClipBuilder& text(const std::string& text);
  VoiceClipBuilder& repeat(uint16_t count);
  VoiceClipBuilder& repeat_end();
  VoiceClipBuilder& end();
  // Any block type with any body (the length field is the body's size).
  VoiceClipBuilder& block(uint8_t type, const Bytes& body);

  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// `count` unsigned 8-bit samples of a square wave of `period` samples.
Bytes square_wave(uint32_t count, uint32_t period, uint8_t low = 0x40, uint8_t high = 0xC0);

}  // namespace zmw
