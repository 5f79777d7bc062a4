#pragma once
// Records and constants of the version 3 animation file, and the text-field
// and author-check helpers that writers and readers must share. Header-only
// so that the test writer can use it without the platform.
#include <cstddef>
#include <cstdint>

constexpr uint8_t ZM_VERSION_1 = 1;
constexpr uint8_t ZM_VERSION_2 = 2;
constexpr uint8_t ZM_VERSION_3 = 3;

constexpr size_t ZM_TEXT_FIELD_SIZE = 40;
constexpr size_t ZM_PALETTE_SIZE = 768;

// AnimationHeader byte offsets.
constexpr size_t ANIMATION_HEADER_SIZE = 906;
constexpr size_t HDR_VERSION = 0;
constexpr size_t HDR_SCREEN_FORMAT = 1;
constexpr size_t HDR_UNUSED = 2;
constexpr size_t HDR_UNUSED_SIZE = 4;
constexpr size_t HDR_AUTHOR_CHECK = 6;
constexpr size_t HDR_RESERVED = 8;
constexpr size_t HDR_RESERVED_SIZE = 44;
constexpr size_t HDR_TITLE = 52;
constexpr size_t HDR_AUTHOR = 92;
constexpr size_t HDR_PICTURE_COUNT = 132;
constexpr size_t HDR_FRAME_LIST_LENGTH = 134;
constexpr size_t HDR_SOUND_COUNT = 136;
constexpr size_t HDR_PALETTE = 138;
static_assert(HDR_PALETTE + ZM_PALETTE_SIZE == ANIMATION_HEADER_SIZE);

// What the header probe reads: everything in front of the palette.
constexpr size_t PROBE_SIZE = HDR_PALETTE;

// Limits of the format.
constexpr uint16_t ZM_MAX_PICTURES = 1000;
constexpr uint16_t ZM_MAX_CLIPS = 201;
constexpr uint16_t ZM_MAX_FRAME_LIST_LENGTH = 32767;
constexpr int16_t ZM_MAX_PICTURE_WIDTH = 320;
constexpr int16_t ZM_MAX_PICTURE_HEIGHT = 200;

struct AnimationHeader {
  uint8_t version = 0;
  uint8_t screen_format = 0;
  uint8_t unused[HDR_UNUSED_SIZE] = {};
  uint16_t author_check = 0;
  uint8_t reserved[HDR_RESERVED_SIZE] = {};
  uint8_t title[ZM_TEXT_FIELD_SIZE] = {};   // complemented
  uint8_t author[ZM_TEXT_FIELD_SIZE] = {};  // complemented
  uint16_t picture_count = 0;
  uint16_t frame_list_length = 0;
  uint16_t sound_count = 0;
  uint8_t palette[ZM_PALETTE_SIZE] = {};
};

// Each picture: this record, then width * height pixel bytes.
constexpr size_t PICTURE_RECORD_SIZE = 4;
struct PictureRecord {
  int16_t width = 0;
  int16_t height = 0;
};

// Each clip: this record, then `length` bytes of voice data.
constexpr size_t SOUND_RECORD_SIZE = 5;
struct SoundRecord {
  uint32_t length = 0;
  uint8_t spare = 0;
};

// Version 1 and 2 header layouts (enough to write and probe them).
constexpr size_t ANIMATION_HEADER_V1_SIZE = 792;
constexpr size_t HDR_V1_TITLE = 1;
constexpr size_t HDR_V1_SCREEN_COUNT = 21;
constexpr size_t HDR_V1_FRAME_COUNT = 22;
constexpr size_t HDR_V1_PALETTE = 24;
static_assert(HDR_V1_PALETTE + ZM_PALETTE_SIZE == ANIMATION_HEADER_V1_SIZE);

constexpr size_t ANIMATION_HEADER_V2_SIZE = 815;
constexpr size_t HDR_V2_SCREEN_FORMAT = 1;
constexpr size_t HDR_V2_TITLE = 2;
constexpr size_t HDR_V2_AUTHOR = 22;
constexpr size_t HDR_V2_SCREEN_COUNT = 42;
constexpr size_t HDR_V2_FRAME_COUNT = 43;
constexpr size_t HDR_V2_RESERVED = 45;
constexpr size_t HDR_V2_PALETTE = 47;
static_assert(HDR_V2_PALETTE + ZM_PALETTE_SIZE == ANIMATION_HEADER_V2_SIZE);

constexpr size_t ZM_OLD_TEXT_FIELD_SIZE = 20;
constexpr size_t SCREEN_BLOCK_SIZE = 64000;

// Frame-list entries from FIRST_COMMAND upwards are commands.
constexpr uint16_t FIRST_COMMAND = 0xFFDB;
constexpr uint16_t CMD_STOP_VERTICAL = 0xFFDB;
constexpr uint16_t CMD_STOP_HORIZONTAL = 0xFFDC;
constexpr uint16_t CMD_PLACE_WRAP = 0xFFDF;
constexpr uint16_t CMD_PLACE_INSIDE = 0xFFE0;
constexpr uint16_t CMD_PLACE_CENTRED = 0xFFE1;
constexpr uint16_t CMD_PLACE_FREE = 0xFFE2;
constexpr uint16_t CMD_NOTHING = 0xFFE3;
constexpr uint16_t CMD_NOTHING_2 = 0xFFE4;
constexpr uint16_t CMD_NOTHING_3 = 0xFFE5;
constexpr uint16_t CMD_SKIP_FIVE = 0xFFE6;
constexpr uint16_t CMD_WAIT_KEY = 0xFFE7;
constexpr uint16_t CMD_TEXT = 0xFFE8;
constexpr uint16_t CMD_TEXT_STYLE = 0xFFE9;
constexpr uint16_t CMD_POSITION = 0xFFEA;
constexpr uint16_t CMD_CHAIN = 0xFFEB;
constexpr uint16_t CMD_KEYS_OFF = 0xFFEC;
constexpr uint16_t CMD_KEYS_ON = 0xFFED;
constexpr uint16_t CMD_MOVE_UP = 0xFFEE;
constexpr uint16_t CMD_MOVE_DOWN = 0xFFEF;
constexpr uint16_t CMD_MOVE_LEFT = 0xFFF0;
constexpr uint16_t CMD_MOVE_RIGHT = 0xFFF1;
constexpr uint16_t CMD_SOUND_LOOP = 0xFFF2;
constexpr uint16_t CMD_SOUND_ONCE = 0xFFF3;
constexpr uint16_t CMD_FILL_RECT = 0xFFF4;
constexpr uint16_t CMD_SPEED_DEFAULT = 0xFFF5;
constexpr uint16_t CMD_SPEED_SLOWEST = 0xFFF6;
constexpr uint16_t CMD_SPEED_FASTEST = 0xFFF7;
constexpr uint16_t CMD_SPEED_SLOWER = 0xFFF8;
constexpr uint16_t CMD_SPEED_FASTER = 0xFFF9;
constexpr uint16_t CMD_WAIT_SOUND = 0xFFFA;
constexpr uint16_t CMD_END_AFTER_SOUND = 0xFFFB;
constexpr uint16_t CMD_END = 0xFFFC;
constexpr uint16_t CMD_WAIT = 0xFFFD;
constexpr uint16_t CMD_LOOP_END = 0xFFFE;
constexpr uint16_t CMD_LOOP_START = 0xFFFF;

constexpr int MAX_TEXT_RUN = 40;
constexpr int MAX_CHAIN_RUN = 11;

// Operand words that follow a command; OPERANDS_ZERO_ENDED for the runs
// ended by a zero word. Codes the format does not list take none.
constexpr int OPERANDS_ZERO_ENDED = -1;
constexpr int command_operand_count(uint16_t code) {
  switch (code) {
    case CMD_SKIP_FIVE:
    case CMD_FILL_RECT:
      return 5;  // a rectangle and its colour; the skip passes as many
    case CMD_TEXT:
    case CMD_CHAIN:
      return OPERANDS_ZERO_ENDED;
    case CMD_TEXT_STYLE:
      return 3;
    case CMD_POSITION:
      return 2;
    case CMD_SOUND_LOOP:
    case CMD_SOUND_ONCE:
    case CMD_WAIT:
    case CMD_LOOP_START:
      return 1;
    default:
      return 0;
  }
}

constexpr bool is_command(uint16_t entry) { return entry >= FIRST_COMMAND; }

// Little-endian fields.
constexpr uint16_t read_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
constexpr uint32_t read_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
constexpr void write_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
constexpr void write_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Text fields hold each character complemented; a zero byte (stored as is)
// ends a text shorter than the field. Writes at most `field_size` bytes,
// zero-filling the rest; characters past the field are dropped.
constexpr void encode_text_field(const char* text, uint8_t* field, size_t field_size) {
  size_t i = 0;
  for (; i < field_size && text[i] != '\0'; ++i) {
    field[i] = static_cast<uint8_t>(~static_cast<uint8_t>(text[i]));
  }
  for (; i < field_size; ++i) field[i] = 0;
}

// Plain text into `out` (field_size + 1 bytes, always NUL-terminated).
constexpr void decode_text_field(const uint8_t* field, size_t field_size, char* out) {
  size_t i = 0;
  for (; i < field_size && field[i] != 0; ++i) {
    out[i] = static_cast<char>(static_cast<uint8_t>(~field[i]));
  }
  for (; i <= field_size; ++i) out[i] = '\0';
}

// Weighted sum of the stored author bytes in front of the first zero byte,
// byte i weighing i + 1, wrapping at 16 bits.
constexpr uint16_t author_check_sum(const uint8_t* stored_author, size_t field_size) {
  uint16_t sum = 0;
  for (size_t i = 0; i < field_size && stored_author[i] != 0; ++i) {
    sum = static_cast<uint16_t>(sum + (i + 1) * stored_author[i]);
  }
  return sum;
}

constexpr void decode_animation_header(const uint8_t* bytes, AnimationHeader& h) {
  h.version = bytes[HDR_VERSION];
  h.screen_format = bytes[HDR_SCREEN_FORMAT];
  for (size_t i = 0; i < HDR_UNUSED_SIZE; ++i) h.unused[i] = bytes[HDR_UNUSED + i];
  h.author_check = read_le16(bytes + HDR_AUTHOR_CHECK);
  for (size_t i = 0; i < HDR_RESERVED_SIZE; ++i) h.reserved[i] = bytes[HDR_RESERVED + i];
  for (size_t i = 0; i < ZM_TEXT_FIELD_SIZE; ++i) {
    h.title[i] = bytes[HDR_TITLE + i];
    h.author[i] = bytes[HDR_AUTHOR + i];
  }
  h.picture_count = read_le16(bytes + HDR_PICTURE_COUNT);
  h.frame_list_length = read_le16(bytes + HDR_FRAME_LIST_LENGTH);
  h.sound_count = read_le16(bytes + HDR_SOUND_COUNT);
  for (size_t i = 0; i < ZM_PALETTE_SIZE; ++i) h.palette[i] = bytes[HDR_PALETTE + i];
}

// Writes all ANIMATION_HEADER_SIZE bytes.
constexpr void encode_animation_header(const AnimationHeader& h, uint8_t* bytes) {
  bytes[HDR_VERSION] = h.version;
  bytes[HDR_SCREEN_FORMAT] = h.screen_format;
  for (size_t i = 0; i < HDR_UNUSED_SIZE; ++i) bytes[HDR_UNUSED + i] = h.unused[i];
  write_le16(bytes + HDR_AUTHOR_CHECK, h.author_check);
  for (size_t i = 0; i < HDR_RESERVED_SIZE; ++i) bytes[HDR_RESERVED + i] = h.reserved[i];
  for (size_t i = 0; i < ZM_TEXT_FIELD_SIZE; ++i) {
    bytes[HDR_TITLE + i] = h.title[i];
    bytes[HDR_AUTHOR + i] = h.author[i];
  }
  write_le16(bytes + HDR_PICTURE_COUNT, h.picture_count);
  write_le16(bytes + HDR_FRAME_LIST_LENGTH, h.frame_list_length);
  write_le16(bytes + HDR_SOUND_COUNT, h.sound_count);
  for (size_t i = 0; i < ZM_PALETTE_SIZE; ++i) bytes[HDR_PALETTE + i] = h.palette[i];
}
