/*
 * Pins the byte-level rules of the animation format's helpers: complemented text in 40-byte
 * fields, the weighted author sum, header offsets, and how many operands follow each command. The
 * tests run the helpers on local buffers and share no state, so their order doesn't matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/format/animation_format.h"

namespace {

struct TextCase {
  const char* name;
  std::string stored;  // field bytes; the rest of the 40 are zero
  std::string plain;
};

TEST(TextField, DecodeStopsAtFirstZeroOrFieldEnd) {
  const std::string forty_stored(40, static_cast<char>(~'x'));
  // The short case puts 0x41 behind its zero; a decoder that ran past the terminator would add the
  // character 0xBE to "Hi".
  const TextCase cases[] = {
      {"empty", std::string(1, '\0'), ""},
      {"short", std::string{static_cast<char>(~'H'), static_cast<char>(~'i'), 0, 0x41}, "Hi"},
      {"forty without terminator", forty_stored, std::string(40, 'x')},
      {"high codes", std::string{static_cast<char>(0x01), 0},
       std::string(1, static_cast<char>(0xFE))},
  };
  for (const TextCase& c : cases) {
    uint8_t field[40] = {};
    for (size_t i = 0; i < c.stored.size() && i < 40; ++i)
      field[i] = static_cast<uint8_t>(c.stored[i]);
    char out[41];
    // Filling with 'Z' first means every zero found later was written by the decoder. The last
    // byte, out[40], must be zero even when the text is short.
    std::fill(std::begin(out), std::end(out), 'Z');
    decode_text_field(field, 40, out);
    EXPECT_EQ(std::string(out), c.plain) << c.name;
    EXPECT_EQ(out[40], '\0') << c.name;
  }
}

TEST(TextField, EncodeComplementsAndZeroFills) {
  uint8_t field[40];
  // A non-zero fill shows that the encoder itself clears the bytes after the text.
  std::fill(std::begin(field), std::end(field), 0xAA);
  encode_text_field("Ab", field, 40);
  EXPECT_EQ(field[0], static_cast<uint8_t>(~'A'));
  EXPECT_EQ(field[1], static_cast<uint8_t>(~'b'));
  for (size_t i = 2; i < 40; ++i) EXPECT_EQ(field[i], 0) << i;

  // 45 characters are cut to 40, which leaves no room for a terminator in the field, so decoding
  // has to stop at the field's end.
  const std::string long_text(45, 'q');
  encode_text_field(long_text.c_str(), field, 40);
  char out[41];
  decode_text_field(field, 40, out);
  EXPECT_EQ(std::string(out), std::string(40, 'q'));
}

TEST(AuthorCheck, WeightsBytesByPositionUpToTheFirstZero) {
  uint8_t field[40] = {};
  EXPECT_EQ(author_check_sum(field, 40), 0);
  field[0] = 10;
  field[1] = 20;
  field[3] = 99;  // behind the terminator: not counted
  // Weights start at 1: 10 + 2 * 20 = 50, while the swapped bytes give 20 + 2 * 10 = 40.
  EXPECT_EQ(author_check_sum(field, 40), 10 + 2 * 20);
  // Order matters, so swapped characters do not pass.
  field[0] = 20;
  field[1] = 10;
  EXPECT_NE(author_check_sum(field, 40), 10 + 2 * 20);
  // Forty 0xFF bytes wrap at 16 bits: 255 * 820 = 209100.
  std::fill(std::begin(field), std::end(field), 0xFF);
  // 820 is 1 + 2 + ... + 40; the low 16 bits of 209100 are 12492.
  EXPECT_EQ(author_check_sum(field, 40), static_cast<uint16_t>(209100));
}

TEST(HeaderLayout, EncodeDecodeRoundTripAtTheFieldOffsets) {
  AnimationHeader h;
  // Counts have differing high and low bytes so a swapped byte order shows, and values at the ends
  // of the arrays pin their offsets: author ends at 131, the palette spans 138 to 905.
  h.version = 3;
  h.screen_format = 2;
  h.author_check = 0xBEEF;
  h.title[0] = 0x11;
  h.author[39] = 0x22;
  h.picture_count = 0x0102;
  h.frame_list_length = 0x0304;
  h.sound_count = 0x0506;
  h.palette[0] = 1;
  h.palette[767] = 63;
  uint8_t bytes[ANIMATION_HEADER_SIZE] = {};
  encode_animation_header(h, bytes);
  EXPECT_EQ(bytes[1], 2);
  EXPECT_EQ(bytes[6], 0xEF);
  EXPECT_EQ(bytes[7], 0xBE);
  EXPECT_EQ(bytes[52], 0x11);
  EXPECT_EQ(bytes[131], 0x22);
  EXPECT_EQ(bytes[132], 0x02);
  EXPECT_EQ(bytes[135], 0x03);
  EXPECT_EQ(bytes[136], 0x06);
  EXPECT_EQ(bytes[138], 1);
  EXPECT_EQ(bytes[905], 63);
  AnimationHeader back;
  decode_animation_header(bytes, back);
  EXPECT_EQ(back.author_check, 0xBEEF);
  EXPECT_EQ(back.picture_count, 0x0102);
  EXPECT_EQ(back.frame_list_length, 0x0304);
  EXPECT_EQ(back.sound_count, 0x0506);
  EXPECT_EQ(back.palette[767], 63);
}

TEST(Commands, OperandCounts) {
  const struct {
    uint16_t code;
    int operands;
  } cases[] = {
      {CMD_STOP_VERTICAL, 0},
      {CMD_NOTHING, 0},
      {CMD_NOTHING_2, 0},
      {CMD_NOTHING_3, 0},
      {CMD_SKIP_FIVE, 5},
      {CMD_TEXT, OPERANDS_ZERO_ENDED},
      {CMD_TEXT_STYLE, 3},
      {CMD_POSITION, 2},
      {CMD_CHAIN, OPERANDS_ZERO_ENDED},
      {CMD_SOUND_LOOP, 1},
      {CMD_SOUND_ONCE, 1},
      {CMD_FILL_RECT, 5},
      {CMD_WAIT, 1},
      {CMD_LOOP_END, 0},
      {CMD_LOOP_START, 1},
      {0xFFDD, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(command_operand_count(c.code), c.operands) << std::hex << c.code;
  // The lower bound is inclusive: FIRST_COMMAND is itself a command.
  EXPECT_FALSE(is_command(0xFFDA));
  EXPECT_TRUE(is_command(FIRST_COMMAND));
}

}  // namespace
