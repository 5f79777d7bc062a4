/*
 * Checks how blocks are found, walked and measured in a stored sound clip, and which ones the
 * speaker accepts. Tests build clip bytes, damage them where needed, store them in the machine's
 * memory and read them back through far pointers. A walk starts with voice_first_block, and
 * voice_next_block goes on from the block the previous call filled in. speaker_sound_of picks the
 * block to play; parse_voice_header turns its address into a byte rate, a data length and a cursor
 * on the data.
 */
#include "viewer/sound/voice_blocks.h"

#include <gtest/gtest.h>

#include "platform/machine/memory.h"
#include "tests/sound/sound_fixture.h"

namespace {

using zmw::Bytes;
using zmw::VoiceClipBuilder;

constexpr uint32_t FIRST_BLOCK = zmw::VOICE_HEADER_SIZE;

// Rewrites the 24-bit length of the block whose type byte is at `offset`.
void claim_length(Bytes& clip, uint32_t offset, uint32_t length) {
  // The length is stored low byte first, and the clip is not resized, which lets a block claim
  // more bytes than follow it.
  clip[offset + 1] = static_cast<uint8_t>(length);
  clip[offset + 2] = static_cast<uint8_t>(length >> 8);
  clip[offset + 3] = static_cast<uint8_t>(length >> 16);
}

class VoiceBlocksTest : public SoundTest {};

struct RateCase {
  const char* what;
  uint8_t time_constant;
  uint8_t pack;
  uint32_t data_bytes;
  uint16_t byte_rate;
};

TEST_F(VoiceBlocksTest, HeaderGivesTheByteRateAndTheDataLength) {
  // The expected rate is 1,000,000 / (256 - time constant), divided by the pack plus one, with
  // remainders dropped: 131 gives 1,000,000 / 125 = 8000, and pack 2 makes that 8000 / 3 = 2666.
  const RateCase cases[] = {
      {"8000 a second", 131, 0, 5000, 8000},
      {"4-bit packing halves the byte rate", 131, 1, 5000, 4000},
      {"2.6-bit packing", 131, 2, 300, 2666},
      {"2-bit packing", 131, 3, 300, 2000},
      {"time constant 100", 100, 0, 10, 6410},
      {"time constant 166", 166, 0, 10, 11111},
      {"time constant 233", 233, 0, 10, 43478},
      {"highest the speaker takes", 240, 0, 10, 62500},
      {"one data byte", 131, 0, 1, 8000},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.what);
    const VoiceClip clip = sound_clip(c.time_constant, c.pack, Bytes(c.data_bytes, 0x80));
    FarPtr cursor = voice_address(clip, FIRST_BLOCK);
    uint32_t total = 0;
    EXPECT_EQ(parse_voice_header(cursor, total), c.byte_rate);
    EXPECT_EQ(total, c.data_bytes);
    // The cursor is left on the first data byte.
    EXPECT_EQ(linear_address(cursor), linear_address(voice_address(clip, FIRST_BLOCK + 6)));
  }
}

TEST_F(VoiceBlocksTest, SpeakerPlaysTheFirstSoundBlockWhateverComesBeforeIt) {
  struct Case {
    const char* what;
    VoiceClipBuilder before;
  };
  // A continuation does not count as the first sound because it has no time constant or pack. The
  // body {166, 0, 7} reads like a time constant, a pack and one data byte, so the type byte must
  // decide.
  const Case cases[] = {
      {"a marker", VoiceClipBuilder().marker(0x1234)},
      {"a repeat", VoiceClipBuilder().repeat(2)},
      {"a silence", VoiceClipBuilder().silence(4000, 131)},
      {"a short text", VoiceClipBuilder().text("hi")},
      {"an unknown type", VoiceClipBuilder().block(9, {1, 2, 3, 4})},
      {"an unknown type that looks like sound behind it",
       VoiceClipBuilder().block(9, {}).block(9, {166, 0, 7})},
      {"a continuation with no rate of its own", VoiceClipBuilder().continuation({1, 2, 3})},
      {"nothing", VoiceClipBuilder()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VoiceClipBuilder builder = c.before;
    // Taken before the sound block is appended, so the size so far is that block's offset.
    const auto voice_at = static_cast<uint32_t>(builder.bytes().size());
    const VoiceClip clip = store_clip(builder.voice(166, 0, Bytes(9, 0x90)).end().bytes());
    SpeakerSound sound;
    ASSERT_TRUE(speaker_sound_of(clip, sound));
    EXPECT_EQ(sound.first_block, voice_address(clip, voice_at));
    EXPECT_EQ(sound.bytes_held, 9u);
    FarPtr cursor = sound.first_block;
    uint32_t total = 0;
    EXPECT_EQ(parse_voice_header(cursor, total), 11111);
    EXPECT_EQ(total, 9u);
    EXPECT_EQ(cursor, voice_address(clip, voice_at + 6));
  }
}

TEST_F(VoiceBlocksTest, ChainIsWalkedByLengthToTheEndBlock) {
  Bytes bytes = VoiceClipBuilder(40)
                    .voice(131, 0, Bytes(300, 0x80))
                    .continuation(Bytes(70000, 0x90))  // a body beyond 64 KB
                    .silence(99, 131)
                    .marker(0x1234)
                    .text("hello")
                    .repeat(2)
                    .repeat_end()
                    .block(200, Bytes(5, 1))
                    .end()
                    .bytes();
  const VoiceClip clip = store_clip(bytes);
  struct Expected {
    uint8_t type;
    uint32_t offset, body;
  };
  // Each offset is the previous one plus four header bytes plus the body: 40 + 4 + 302 = 346, then
  // 346 + 4 + 70000 = 70350. The time constant and pack count towards the 302.
  const Expected expected[] = {{BLOCK_VOICE, 40, 302},       {BLOCK_CONTINUE, 346, 70000},
                               {BLOCK_SILENCE, 70350, 3},    {BLOCK_MARKER, 70357, 2},
                               {BLOCK_TEXT, 70363, 6},       {BLOCK_REPEAT, 70373, 2},
                               {BLOCK_REPEAT_END, 70379, 0}, {200, 70383, 5},
                               {BLOCK_END, 70392, 0}};
  VoiceBlock block;
  ASSERT_TRUE(voice_first_block(clip, block));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(block.type, expected[i].type);
    EXPECT_EQ(block.offset, expected[i].offset);
    EXPECT_EQ(block.body_length, expected[i].body);
    EXPECT_EQ(block.body_held, expected[i].body);
    // The same object is both the block to leave and the one to fill, so its old values must be
    // read before they are overwritten.
    const bool more = voice_next_block(clip, block, block);
    EXPECT_EQ(more, i + 1 < std::size(expected));
  }
  ASSERT_TRUE(voice_first_block(clip, block));
  ASSERT_TRUE(voice_next_block(clip, block, block));
  EXPECT_EQ(voice_body_byte(clip, block, 69999), 0x90);
}

TEST_F(VoiceBlocksTest, NothingBeyondTheClipIsTakenForABlock) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool first_found;
  };
  Bytes sound = VoiceClipBuilder().voice(131, 0, Bytes(10, 0x80)).end().bytes();
  Bytes no_end(sound.begin(), sound.end() - 1);
  Bytes far_first = sound;
  far_first[20] = static_cast<uint8_t>(sound.size());  // the word points at the end
  Bytes cut_header(sound.begin(), sound.begin() + FIRST_BLOCK + 3);
  // The first-block word takes offsets 20 and 21, so 21 bytes hold half of it. A missing end block
  // shows only when the next block is asked for.
  const Case cases[] = {
      {"shorter than the first-block word", Bytes(21, 0), false},
      {"first block past the end", far_first, false},
      {"header cut by the end", cut_header, false},
      {"no end block", no_end, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VoiceClip clip = store_clip(c.bytes);
    VoiceBlock block;
    ASSERT_EQ(voice_first_block(clip, block), c.first_found);
    if (c.first_found) {
      EXPECT_FALSE(voice_next_block(clip, block, block));
    }
  }
}

TEST_F(VoiceBlocksTest, ALengthThatClaimsTooMuchIsCutToTheClip) {
  Bytes bytes = VoiceClipBuilder().voice(131, 0, Bytes(10, 0xC0)).bytes();
  claim_length(bytes, FIRST_BLOCK, 0xFFFFFF);
  // Bytes that happen to follow in memory are not the clip's.
  Bytes with_tail = bytes;
  with_tail.insert(with_tail.end(), 64, 0xFF);
  // The tail is stored too and then shut out by cutting clip.length back, so a read past the end
  // would return 0xFF.
  VoiceClip clip = store_clip(with_tail);
  clip.length = static_cast<uint32_t>(bytes.size());
  VoiceBlock block;
  ASSERT_TRUE(voice_first_block(clip, block));
  // The claim is reported unchanged, while reads go by the 12 bytes held: time constant, pack and
  // ten data bytes.
  EXPECT_EQ(block.body_length, 0xFFFFFFu);
  EXPECT_EQ(block.body_held, 12u);
  EXPECT_EQ(voice_body_byte(clip, block, 11), 0xC0);
  EXPECT_EQ(voice_body_byte(clip, block, 12), 0);
  EXPECT_FALSE(voice_next_block(clip, block, block));
  SpeakerSound sound;
  ASSERT_TRUE(speaker_sound_of(clip, sound));
  EXPECT_EQ(sound.bytes_held, 10u);
}

TEST_F(VoiceBlocksTest, SpeakerRefusesWhatItCannotPlay) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  auto voice = [](uint8_t tc, uint8_t pack, size_t data) {
    return VoiceClipBuilder().voice(tc, pack, Bytes(data, 0xC0)).end().bytes();
  };
  Bytes body_two = VoiceClipBuilder().block(BLOCK_VOICE, {131, 0}).end().bytes();
  Bytes body_one = VoiceClipBuilder().block(BLOCK_VOICE, {131}).end().bytes();
  Bytes held_two = voice(131, 0, 0);
  claim_length(held_two, FIRST_BLOCK, 50);  // claims data the clip lacks
  // Without the end block, nothing but the time constant and pack stands behind the claimed length
  // of 50.
  held_two.pop_back();
  Bytes end_first = VoiceClipBuilder().end().bytes();
  Bytes no_sound = VoiceClipBuilder().marker(1).silence(10, 131).end().bytes();
  // Time constant 241 would need 1,000,000 / 15 = 66666 bytes a second, above the 62500 that 240
  // gives. Very high packs fail at the other end: 3921 / 211 = 18.
  const Case cases[] = {
      {"time constant 0", voice(0, 0, 10)},
      {"time constant 241", voice(241, 0, 10)},
      {"time constant 255", voice(255, 0, 10)},
      {"pack 255", voice(131, 255, 10)},
      {"body of two bytes", body_two},
      {"body of one byte", body_one},
      {"data claimed, none held", held_two},
      {"only an end block", end_first},
      {"no sound block", no_sound},
      {"pack 11", voice(131, 11, 10)},
      {"pack 210 at time constant 1: 18 bytes a second", voice(1, 210, 10)},
      {"pack 254", voice(240, 254, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpeakerSound sound;
    EXPECT_FALSE(speaker_sound_of(store_clip(c.bytes), sound));
  }
  // The slowest the speaker takes: 356 bytes a second.
  SpeakerSound sound;
  // 1,000,000 / 255 = 3921, and 3921 / 11 = 356. A single data byte is enough.
  EXPECT_TRUE(speaker_sound_of(store_clip(voice(1, MAX_PACK, 1)), sound));
  EXPECT_TRUE(speaker_sound_of(store_clip(voice(240, 0, 1)), sound));
}

TEST(FarStep, CarriesOffsetWrapsIntoTheSegment) {
  // An offset that passes 0xFFFF wraps and adds 0x1000 to the segment, which is 64 KB: 0xFFFE + 3
  // = 0x10001 leaves offset 0x0001. A step of 0x20000 is two such carries, and a step of zero does
  // not normalise the pointer.
  EXPECT_EQ(far_step(FarPtr{0x1000, 0xFFFE}, 3), (FarPtr{0x2000, 0x0001}));
  EXPECT_EQ(far_step(FarPtr{0x1000, 0x0010}, 0x20000), (FarPtr{0x3000, 0x0010}));
  EXPECT_EQ(far_step(FarPtr{0x1234, 0x5678}, 0), (FarPtr{0x1234, 0x5678}));
}

}  // namespace
