/*
 * Builds animations of versions 1 to 3 and voice clips in memory, then compares the bytes with
 * offsets and sizes worked out by hand. Multi-byte fields are read back low byte first through the
 * small helpers below. Expected numbers are spelled out instead of being read back with the
 * format's decoder, so a mistake shared by writer and decoder would still show.
 */
#include "tools/zmwriter/zm_writer.h"

#include <gtest/gtest.h>

#include "common/format/animation_format.h"

namespace {

// The cast keeps bytes from 0x80 up from turning negative where char is signed; s.at throws on an
// index past the end instead of reading stray memory.
uint8_t at(const std::string& s, size_t i) { return static_cast<uint8_t>(s.at(i)); }
uint16_t at16(const std::string& s, size_t i) {
  return static_cast<uint16_t>(at(s, i) | (at(s, i + 1) << 8));
}
// The upper half is widened before the shift, since a promoted int could overflow into its sign
// bit.
uint32_t at32(const std::string& s, size_t i) {
  return at16(s, i) | (static_cast<uint32_t>(at16(s, i + 2)) << 16);
}

TEST(ZmWriter, Version3LaysOutHeaderPicturesFramesAndClips) {
  zmw::AnimationV3 a;
  a.title = "AB";
  a.author = "Me";
  a.author_check = true;
  a.pictures = {zmw::pattern_picture(3, 2, 7), zmw::solid_picture(1, 1, 9)};
  a.frames = {0, 1, CMD_END};
  a.clips = {{{1, 2, 3}, 0x55, {}}};
  const std::string f = zmw::write_v3(a);

  // Header, then each picture as two 16-bit sizes plus its pixels, three 16-bit frames, and a clip
  // of 4 length bytes, one extra byte and 3 data bytes: 906 + 10 + 5 + 6 + 8 = 935.
  ASSERT_EQ(f.size(), 906u + (4 + 6) + (4 + 1) + 3 * 2 + (5 + 3));
  EXPECT_EQ(at(f, 0), 3);
  EXPECT_EQ(at(f, 52), static_cast<uint8_t>(~'A'));
  EXPECT_EQ(at(f, 53), static_cast<uint8_t>(~'B'));
  EXPECT_EQ(at(f, 54), 0);
  EXPECT_EQ(at(f, 92), static_cast<uint8_t>(~'M'));
  // The sum runs over the stored, complemented bytes, not the plain letters: 178 + 2 * 154 = 486.
  const uint16_t expected_check =
      static_cast<uint16_t>(1 * static_cast<uint8_t>(~'M') + 2 * static_cast<uint8_t>(~'e'));
  EXPECT_EQ(at16(f, 6), expected_check);
  EXPECT_EQ(zmw::author_check_for("Me"), expected_check);
  EXPECT_EQ(at16(f, 132), 2);
  EXPECT_EQ(at16(f, 134), 3);
  EXPECT_EQ(at16(f, 136), 1);
  EXPECT_EQ(at(f, 138 + 767), 767 % 64);

  size_t p = 906;
  EXPECT_EQ(at16(f, p), 3);
  EXPECT_EQ(at16(f, p + 2), 2);
  EXPECT_EQ(at(f, p + 4), 7);
  // The sixth and last pixel of the 3 by 2 pattern: 7 + 5 = 12.
  EXPECT_EQ(at(f, p + 9), 12);
  p += 10;
  EXPECT_EQ(at(f, p + 4), 9);
  p += 5;
  EXPECT_EQ(at16(f, p + 4), CMD_END);
  p += 6;
  EXPECT_EQ(at32(f, p), 3u);
  EXPECT_EQ(at(f, p + 4), 0x55);
  EXPECT_EQ(at(f, p + 7), 3);
}

TEST(ZmWriter, OverridesWriteTheGivenCountsAndFields) {
  zmw::AnimationV3 a;
  a.version = 7;
  a.picture_count = 1001;
  a.frame_list_length = 0;
  a.sound_count = 202;
  a.author_check_value = 0x1234;
  // Given as raw field bytes, so 0x80 must arrive at offset 91, the title's last byte, without
  // being complemented.
  a.title_field = zmw::Bytes(40, 0x80);
  a.clips = {{{}, 0, 70000u}};
  const std::string f = zmw::write_v3(a);
  EXPECT_EQ(at(f, 0), 7);
  EXPECT_EQ(at16(f, 6), 0x1234);
  EXPECT_EQ(at(f, 91), 0x80);
  EXPECT_EQ(at16(f, 132), 1001);
  EXPECT_EQ(at16(f, 134), 0);
  EXPECT_EQ(at16(f, 136), 202);
  // With no pictures or frames the clip follows the header directly. It claims 70000 bytes but
  // holds none, and the number needs more than 16 bits.
  EXPECT_EQ(at32(f, 906), 70000u);
}

TEST(ZmWriter, OldVersionsUseTheirOwnLayouts) {
  zmw::AnimationV2 v2;
  v2.screen_format = 2;
  v2.title = "TWENTY-CHARACTERS-OK!";  // 21: the last one is cut
  v2.author = "Au";
  v2.screens = {zmw::Bytes{5}};
  v2.frames = {0, 15};
  const std::string f2 = zmw::write_v2(v2);
  // The one-byte screen is padded to a full 64000 bytes; each frame entry takes two.
  ASSERT_EQ(f2.size(), 815u + 64000 + 4);
  EXPECT_EQ(at(f2, 0), 2);
  EXPECT_EQ(at(f2, 1), 2);
  EXPECT_EQ(at(f2, 21), static_cast<uint8_t>(~'K'));
  EXPECT_EQ(at(f2, 22), static_cast<uint8_t>(~'A'));
  EXPECT_EQ(at(f2, 42), 1);
  EXPECT_EQ(at16(f2, 43), 2);
  EXPECT_EQ(at(f2, 815), 5);
  EXPECT_EQ(at16(f2, 815 + 64000 + 2), 15);

  zmw::AnimationV1 v1;
  v1.title = "Old";
  v1.screens = {{}, {}};
  v1.frames = {1, 2, 1};
  const std::string f1 = zmw::write_v1(v1);
  // Frame entries are single bytes here, so three frames add 3 bytes after the two screens.
  ASSERT_EQ(f1.size(), 792u + 2 * 64000 + 3);
  EXPECT_EQ(at(f1, 0), 1);
  EXPECT_EQ(at(f1, 1), static_cast<uint8_t>(~'O'));
  EXPECT_EQ(at(f1, 4), 0);
  EXPECT_EQ(at(f1, 21), 2);
  EXPECT_EQ(at16(f1, 22), 3);
  EXPECT_EQ(at(f1, 792 + 128000 + 1), 2);
}

TEST(ZmWriter, VoiceClipHeaderAndBlocks) {
  zmw::VoiceClipBuilder b(30);
  b.voice(131, 0, {0x80, 0x81, 0x82})
      .continuation({1})
      .silence(0x1234, 100)
      .marker(7)
      .text("hi")
      .repeat(0xFFFF)
      .repeat_end()
      .block(9, {1, 2})
      .end();
  const zmw::Bytes& c = b.bytes();
  ASSERT_GE(c.size(), 30u);
  EXPECT_EQ(c[20] | (c[21] << 8), 30);
  // Each block is a type byte, a 24-bit length and that many bytes. The voice length of 5 covers
  // two parameter bytes and three samples, and the text length of 3 includes its closing zero. The
  // end block is a lone zero with no length.
  const zmw::Bytes expected_blocks = {1, 5, 0, 0, 131,  0,    0x80, 0x81, 0x82,  // voice
                                      2, 1, 0, 0, 1,                             // continue
                                      3, 3, 0, 0, 0x34, 0x12, 100,               // silence
                                      4, 2, 0, 0, 7,    0,                       // marker
                                      5, 3, 0, 0, 'h',  'i',  0,                 // text
                                      6, 2, 0, 0, 0xFF, 0xFF,                    // repeat
                                      7, 0, 0, 0,                                // repeat end
                                      9, 2, 0, 0, 1,    2,                       // other type
                                      0};
  EXPECT_EQ(zmw::Bytes(c.begin() + 30, c.end()), expected_blocks);
}

TEST(ZmWriter, VoiceBlockLengthIsTwentyFourBits) {
  zmw::VoiceClipBuilder b;
  // Two parameter bytes precede the samples, hence the - 2: the length comes to exactly 0x12345,
  // stored as 45 23 01. Blocks start at 26 when the builder is given no header size.
  b.voice(166, 0, zmw::Bytes(0x12345 - 2, 0x80));
  const zmw::Bytes& c = b.bytes();
  EXPECT_EQ(c[26], 1);
  EXPECT_EQ(c[27], 0x45);
  EXPECT_EQ(c[28], 0x23);
  EXPECT_EQ(c[29], 0x01);
  EXPECT_EQ(c.size(), 26u + 4 + 0x12345);
}

}  // namespace
