/*
 * Writes films made by zm_writer to the test machine's disk, loads them with load_animation and
 * looks at the status, the global animation, the heap and the keys left over. Because animation is
 * global and a failed or aborted load may leave blocks in it, release_animation must run before
 * the free memory is compared. Esc polls are counted by queueing keys, of which each poll takes
 * one.
 */
#include "viewer/anim/loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "platform/devices/keyboard.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "tests/support/test_machine.h"
#include "tools/zmwriter/zm_writer.h"

namespace {

constexpr uint8_t SCAN_ESC = 0x01;
constexpr uint8_t SCAN_A = 0x1E;

class Loader : public ::testing::Test {
 protected:
  explicit Loader(uint32_t heap_kb = 600) : machine_(heap_kb) {}
  // Runs before machine_ is destroyed, while the heap that the blocks belong to still exists.
  ~Loader() override { release_animation(); }

  // Replaces FILM.ZM each time, so a test can load one file after another.
  LoadStatus load(const std::string& bytes) {
    machine_.write_file("FILM.ZM", bytes);
    return load_animation("FILM.ZM");
  }

  // Keys that the loader's Esc polls take one at a time.
  static void type_keys_then_esc(int others) {
    for (int i = 0; i < others; ++i) keyboard_push(SCAN_A, 'a');
    keyboard_push(SCAN_ESC, 27);
  }

  TestMachine machine_;
};

// The plain film that other tests change in one point: a picture of 6 pixels, two frame-list
// entries and no clips. With no clips the file ends with the 4 bytes of the frame list, which the
// cut cases rely on.
zmw::AnimationV3 small_animation() {
  zmw::AnimationV3 a;
  a.title = "Small";
  a.author = "Us";
  a.pictures = {zmw::pattern_picture(2, 3, 1)};
  a.frames = {0, CMD_END};
  return a;
}

std::vector<uint8_t> block_bytes(FarPtr p, uint32_t n) {
  std::vector<uint8_t> out(n);
  mem_copy_out(out.data(), p, n);
  return out;
}

// Compares every part of a loaded film with what was written, then releases it twice.
TEST_F(Loader, LoadsEverythingIntoMemory) {
  zmw::AnimationV3 a;
  a.screen_format = 2;
  a.title = "A Title";
  a.author = "An Author";
  a.author_check = true;
  a.pictures = {zmw::pattern_picture(320, 200, 3), zmw::pattern_picture(7, 1, 9)};
  a.frames = {1, 0, 5000, CMD_WAIT, 3};
  const zmw::Bytes clip =
      zmw::VoiceClipBuilder().voice(131, 0, zmw::square_wave(100, 8)).end().bytes();
  a.clips = {{clip, 0xAA, {}}, {zmw::Bytes{1}, 0, {}}};
  const uint32_t free_before = heap_free_bytes();

  ASSERT_EQ(load(zmw::write_v3(a)), LOAD_OK);
  const LoadedHeader& h = animation.header;
  EXPECT_EQ(h.version, 3);
  EXPECT_EQ(h.screen_format, 2);
  EXPECT_STREQ(h.title, "A Title");
  EXPECT_STREQ(h.author, "An Author");
  EXPECT_EQ(h.picture_count, 2);
  EXPECT_EQ(h.frame_list_length, 5);
  EXPECT_EQ(h.sound_count, 2);
  EXPECT_EQ(std::vector<uint8_t>(h.palette, h.palette + 768), a.palette);

  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(animation.pictures.width[i], a.pictures[i].width);
    EXPECT_EQ(animation.pictures.height[i], a.pictures[i].height);
    EXPECT_EQ(animation.pictures.xms_handle[i], 0);
    ASSERT_FALSE(animation.pictures.conventional[i].is_null());
    // Offset 0 means that the block starts on a paragraph, so the segment alone finds it.
    EXPECT_EQ(animation.pictures.conventional[i].offset, 0);
    EXPECT_EQ(block_bytes(animation.pictures.conventional[i],
                          static_cast<uint32_t>(a.pictures[i].pixels.size())),
              a.pictures[i].pixels);
  }
  // The slot after the last picture stays null, as does the one after the last clip below.
  EXPECT_TRUE(animation.pictures.conventional[2].is_null());
  const std::vector<uint8_t> list = block_bytes(animation.frame_list, 10);
  // Entries are 16-bit words, low byte first: 5000 is 0x1388 and gives 88 13, and CMD_WAIT gives
  // FD FF.
  EXPECT_EQ(list, (std::vector<uint8_t>{1, 0, 0, 0, 0x88, 0x13, 0xFD, 0xFF, 3, 0}));
  EXPECT_EQ(block_bytes(animation.clip_table[0], static_cast<uint32_t>(clip.size())), clip);
  EXPECT_EQ(block_bytes(animation.clip_table[1], 1), zmw::Bytes{1});
  EXPECT_TRUE(animation.clip_table[2].is_null());
  // More than the full-screen picture's 64000 bytes are gone, since the other parts have blocks
  // too.
  EXPECT_LT(heap_free_bytes(), free_before - 64000);

  release_animation();
  EXPECT_EQ(heap_free_bytes(), free_before);
  EXPECT_TRUE(animation.pictures.conventional[0].is_null());
  EXPECT_TRUE(animation.frame_list.is_null());
  EXPECT_TRUE(animation.clip_table[0].is_null());
  // The first release left null pointers, so a second one has nothing to free.
  release_animation();
  EXPECT_EQ(heap_free_bytes(), free_before);
}

TEST_F(Loader, ReleaseBeforeAnyLoadIsHarmless) {
  const uint32_t free_before = heap_free_bytes();
  release_animation();
  release_animation();
  EXPECT_EQ(heap_free_bytes(), free_before);
}

// One row of the status table; the name is printed when its case fails.
struct StatusCase {
  const char* name;
  std::string file;
  LoadStatus status;
};

// Builds a good film, lets change spoil one thing in it and returns the file. The counts and
// lengths set there may disagree with the data: that is how the damaged files are made.
std::string with(void (*change)(zmw::AnimationV3&)) {
  zmw::AnimationV3 a = small_animation();
  change(a);
  return zmw::write_v3(a);
}

// Drops bytes from the end of the file.
std::string cut(const std::string& file, size_t missing) {
  return file.substr(0, file.size() - missing);
}

std::vector<StatusCase> status_cases() {
  const std::string good = zmw::write_v3(small_animation());
  std::string version0 = good;
  // The version is the first byte of the file, so changing it leaves a film that is good in every
  // other way.
  version0[0] = 0;
  std::string version4 = good;
  version4[0] = 4;
  std::string version255 = good;
  version255[0] = static_cast<char>(255);
  zmw::AnimationV2 v2;
  v2.title = "Two";
  v2.frames = {0};
  zmw::AnimationV1 v1;
  v1.title = "One";
  v1.frames = {1};
  const zmw::Bytes clip128k(128000, 0x80);
  return {
      {"plain file", good, LOAD_OK},
      {"version 0", version0, LOAD_UNKNOWN_VERSION},
      {"version 4", version4, LOAD_UNKNOWN_VERSION},
      {"version 255", version255, LOAD_UNKNOWN_VERSION},
      {"version 1, nothing after its header", zmw::write_v1(v1), LOAD_NEEDS_UPGRADE},
      {"version 2", zmw::write_v2(v2), LOAD_NEEDS_UPGRADE},
      {"version 2, only the version byte", std::string(1, '\2'), LOAD_NEEDS_UPGRADE},
      {"author check matches", with([](zmw::AnimationV3& a) { a.author_check = true; }), LOAD_OK},
      {"author check of a 40-character author", with([](zmw::AnimationV3& a) {
         a.author = std::string(40, 'W');
         a.author_check = true;
       }),
       LOAD_OK},
      {"author check differs", with([](zmw::AnimationV3& a) {
         // One more than the right value for this author, so that only an exact match can pass.
         a.author_check_value = static_cast<uint16_t>(zmw::author_check_for("Us") + 1);
       }),
       LOAD_FILE_ERROR},
      {"no author check, any author", with([](zmw::AnimationV3& a) { a.author = "Someone else"; }),
       LOAD_OK},
      {"picture count 0", with([](zmw::AnimationV3& a) { a.picture_count = 0; }), LOAD_FILE_ERROR},
      {"frame list length 0", with([](zmw::AnimationV3& a) { a.frame_list_length = 0; }),
       LOAD_FILE_ERROR},
      {"picture 321 wide",
       with([](zmw::AnimationV3& a) { a.pictures = {zmw::solid_picture(321, 1, 0)}; }),
       LOAD_FILE_ERROR},
      {"picture 201 high",
       with([](zmw::AnimationV3& a) { a.pictures = {zmw::solid_picture(1, 201, 0)}; }),
       LOAD_FILE_ERROR},
      {"picture 0 wide",
       with([](zmw::AnimationV3& a) { a.pictures = {zmw::solid_picture(0, 5, 0)}; }),
       LOAD_FILE_ERROR},
      {"picture 0 high",
       with([](zmw::AnimationV3& a) { a.pictures = {zmw::solid_picture(5, 0, 0)}; }),
       LOAD_FILE_ERROR},
      {"picture -1 wide", with([](zmw::AnimationV3& a) {
         a.pictures = {zmw::Picture{-1, 5, {}}};
       }),
       LOAD_FILE_ERROR},
      {"picture -200 high, a product of 64000", with([](zmw::AnimationV3& a) {
         // Multiplied, the two negative sides give 64000, just like a full screen, so a test of
         // the product alone would let this picture in.
         a.pictures = {zmw::Picture{-320, -200, {}}};
       }),
       LOAD_FILE_ERROR},
      {"full-screen picture",
       with([](zmw::AnimationV3& a) { a.pictures = {zmw::solid_picture(320, 200, 4)}; }), LOAD_OK},
      {"clip of length 0", with([](zmw::AnimationV3& a) {
         // A clip of no bytes ends the load with the status of a failed allocation, not with that
         // of a damaged file.
         a.clips = {{{}, 0, {}}};
       }),
       LOAD_NO_MEMORY},
      {"clip larger than the heap", with([](zmw::AnimationV3& a) {
         // The last value is the length the file claims, 16777215 bytes, against the 2 that are
         // there.
         a.clips = {{{1, 2}, 0, 0x00FFFFFFu}};
       }),
       LOAD_NO_MEMORY},
      {"empty file", std::string(), LOAD_FILE_ERROR},
      {"header cut short", good.substr(0, 905), LOAD_FILE_ERROR},
      {"pixels cut short", cut(good, 4 + 1), LOAD_FILE_ERROR},
      {"picture record cut short", good.substr(0, 906 + 3), LOAD_FILE_ERROR},
      {"frame list cut short", cut(good, 1), LOAD_FILE_ERROR},
      {"clip count promises more", with([](zmw::AnimationV3& a) {
         a.clips = {{{1}, 0, {}}};
         // Two clips are promised and one is written, so the file ends where the second should
         // start.
         a.sound_count = 2;
       }),
       LOAD_FILE_ERROR},
      {"clip data cut short",
       cut(with([](zmw::AnimationV3& a) {
             // With one byte cut off, the first 64000 bytes can still be read and the second piece
             // comes up short.
             a.clips = {{zmw::Bytes(128000, 0x80), 0, {}}};
           }),
           1),
       LOAD_FILE_ERROR},
      {"clip length cut short", with([](zmw::AnimationV3& a) { a.sound_count = 1; }),
       LOAD_FILE_ERROR},
      {"bytes after the last clip are ignored", good + "tail", LOAD_OK},
  };
}

// All on one machine: a handle left open on any path would run DOS out of
// handles and turn the later cases into LOAD_NOT_FOUND.
TEST_F(Loader, StatusOfEachKindOfFile) {
  for (const StatusCase& c : status_cases()) {
    // Nothing may be loaded when the free memory is taken, or the comparison after the load would
    // be off.
    release_animation();
    const uint32_t free_before = heap_free_bytes();
    EXPECT_EQ(load(c.file), c.status) << c.name;
    release_animation();
    // Whatever the status, a release must bring back every byte that the load took.
    EXPECT_EQ(heap_free_bytes(), free_before) << c.name;
  }
}

TEST_F(Loader, MissingFileIsNotFound) {
  EXPECT_EQ(load_animation("NOFILM.ZM"), LOAD_NOT_FOUND);
  // A missing folder gives the same status as a missing file.
  EXPECT_EQ(load_animation("C:\\NODIR\\FILM.ZM"), LOAD_NOT_FOUND);
}

// A refusal at the header comes before the first block is taken, yet title and author can be read
// from animation.header afterwards.
TEST_F(Loader, RefusedHeaderAllocatesNothingAndStillDecodesTexts) {
  const uint32_t free_before = heap_free_bytes();
  zmw::AnimationV3 a = small_animation();
  a.author_check_value = 1;
  EXPECT_EQ(load(zmw::write_v3(a)), LOAD_FILE_ERROR);
  EXPECT_EQ(heap_free_bytes(), free_before);

  a = small_animation();
  a.frame_list_length = 0;
  EXPECT_EQ(load(zmw::write_v3(a)), LOAD_FILE_ERROR);
  EXPECT_EQ(heap_free_bytes(), free_before);
  EXPECT_STREQ(animation.header.title, "Small");
  EXPECT_STREQ(animation.header.author, "Us");
}

// The largest counts that load: 1000 pictures, 201 clips and 32767 frame-list entries. The next
// test takes each of them one further.
TEST_F(Loader, LimitsOfTheTablesLoad) {
  zmw::AnimationV3 a;
  for (int i = 0; i < 1000; ++i)
    a.pictures.push_back(zmw::solid_picture(1, 1, static_cast<uint8_t>(i)));
  for (int j = 0; j < 201; ++j) a.clips.push_back({zmw::Bytes{static_cast<uint8_t>(j)}, 0, {}});
  a.frames.assign(32767, 0);
  // The last entry names the last picture, so both ends of the tables are used.
  a.frames.back() = 999;
  ASSERT_EQ(load(zmw::write_v3(a)), LOAD_OK);
  // The last word is at byte 65532; the whole list is 65534 bytes, just under the 64 KB that one
  // segment reaches.
  EXPECT_EQ(mem_read16(far_add(animation.frame_list, 2 * 32766)), 999);
  // Picture i is filled with the low byte of i, which for 999 is 231.
  EXPECT_EQ(mem_read8(animation.pictures.conventional[999]), static_cast<uint8_t>(999));
  EXPECT_EQ(mem_read8(animation.clip_table[200]), 200);
}

// Whole files beyond the tables: refused before the first block.
TEST_F(Loader, CountsBeyondTheTablesAreRefusedBeforeAnyBlock) {
  zmw::AnimationV3 pictures;
  for (int i = 0; i < 1001; ++i) pictures.pictures.push_back(zmw::solid_picture(1, 1, 1));
  pictures.frames = {0};
  zmw::AnimationV3 clips = small_animation();
  for (int j = 0; j < 202; ++j) clips.clips.push_back({zmw::Bytes{1}, 0, {}});
  zmw::AnimationV3 most = small_animation();
  // Only the count is changed, to the highest a 16-bit field can hold; the film still has a single
  // picture.
  most.picture_count = 65535;
  zmw::AnimationV3 list = small_animation();
  list.frames.assign(32768, 0);
  // Pointers, so that the big films are not copied into the list.
  for (const zmw::AnimationV3* a : {&pictures, &clips, &most, &list}) {
    const uint32_t free_before = heap_free_bytes();
    EXPECT_EQ(load(zmw::write_v3(*a)), LOAD_FILE_ERROR) << a->pictures.size();
    EXPECT_EQ(heap_free_bytes(), free_before) << a->pictures.size();
    release_animation();
  }
}

// A heap of 64 KB, small enough for a film file to be longer than the free memory.
class SmallHeapLoader : public Loader {
 protected:
  SmallHeapLoader() : Loader(64) {}
};

// The length is tested first: a version 2 film that is too long gives LOAD_NO_MEMORY, and
// LOAD_NEEDS_UPGRADE only if it would fit.
TEST_F(SmallHeapLoader, FileLongerThanFreeMemoryIsRefusedBeforeItsVersion) {
  zmw::AnimationV2 v2;
  v2.screens = {zmw::Bytes{}, zmw::Bytes{}};
  v2.frames = {0, 1};
  EXPECT_EQ(load(zmw::write_v2(v2)), LOAD_NO_MEMORY);

  std::string exactly_free(heap_free_bytes(), '\0');
  // A file of exactly the free size passes the length test and is then judged by its version byte;
  // one byte more and it is refused.
  exactly_free[0] = 2;
  EXPECT_EQ(load(exactly_free), LOAD_NEEDS_UPGRADE);
  exactly_free.push_back('\0');
  EXPECT_EQ(load(exactly_free), LOAD_NO_MEMORY);
}

// A heap of 8 KB, which runs out in the middle of a load.
class TinyHeapLoader : public Loader {
 protected:
  TinyHeapLoader() : Loader(8) {}
};

TEST_F(TinyHeapLoader, AllocationFailureMidwayIsNoMemory) {
  // The file fits, but a block of a paragraph or more for each 1-byte
  // picture does not.
  zmw::AnimationV3 a;
  for (int i = 0; i < 1000; ++i) a.pictures.push_back(zmw::solid_picture(1, 1, 1));
  a.frames = {0};
  const uint32_t free_before = heap_free_bytes();
  // Makes sure that the length test lets the file through, so that the failure comes from the
  // allocations. A thousand blocks of at least 16 bytes need 16000, and the heap has 8192.
  ASSERT_LE(zmw::write_v3(a).size(), free_before);
  EXPECT_EQ(load(zmw::write_v3(a)), LOAD_NO_MEMORY);
  // The blocks taken before the failure stay in the tables until the release.
  EXPECT_FALSE(animation.pictures.conventional[0].is_null());
  EXPECT_TRUE(animation.pictures.conventional[999].is_null());
  release_animation();
  EXPECT_EQ(heap_free_bytes(), free_before);
}

TEST_F(Loader, EscAtTheTenthPictureFreesAllTenBlocks) {
  zmw::AnimationV3 a;
  for (int i = 0; i < 12; ++i) a.pictures.push_back(zmw::solid_picture(100, 10, 1));
  a.frames = {0};
  machine_.write_file("FILM.ZM", zmw::write_v3(a));
  const uint32_t free_before = heap_free_bytes();
  type_keys_then_esc(9);

  EXPECT_EQ(load_animation("FILM.ZM"), LOAD_ABORTED);
  // A picture's block is taken before its poll, so the Esc read at the tenth picture leaves ten
  // blocks and not nine.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(animation.pictures.conventional[i].is_null()) << i;
  EXPECT_TRUE(animation.pictures.conventional[10].is_null());
  EXPECT_TRUE(animation.frame_list.is_null());
  // Ten polls took ten keys, the Esc included.
  EXPECT_FALSE(keyboard_has_key());
  release_animation();
  EXPECT_EQ(heap_free_bytes(), free_before);
}

TEST_F(Loader, EscAtTheFrameListAndAtAClipPiece) {
  zmw::AnimationV3 a = small_animation();
  a.clips = {{zmw::Bytes(128000, 0x80), 0, {}}};
  machine_.write_file("FILM.ZM", zmw::write_v3(a));
  const uint32_t free_before = heap_free_bytes();

  // Polls: the picture, the frame list, then each piece of the clip.
  type_keys_then_esc(1);
  EXPECT_EQ(load_animation("FILM.ZM"), LOAD_ABORTED);
  EXPECT_FALSE(animation.frame_list.is_null());
  EXPECT_TRUE(animation.clip_table[0].is_null());
  release_animation();

  // Three keys cover the picture, the frame list and the clip's first 64000 bytes. The Esc comes
  // at the second piece, when the block for the whole clip is already there.
  type_keys_then_esc(3);
  EXPECT_EQ(load_animation("FILM.ZM"), LOAD_ABORTED);
  EXPECT_FALSE(animation.clip_table[0].is_null());
  release_animation();
  EXPECT_EQ(heap_free_bytes(), free_before);
}

// The number of pieces shows in the number of Esc polls: with as many other
// keys as polls, the Esc behind them is never read.
TEST_F(Loader, ClipsAreReadInPiecesOf64000) {
  const struct {
    uint32_t length;
    // The length divided by 64000, rounded up: 64000 is one piece, 64001 two and 128001 three.
    int pieces;
  } cases[] = {{1, 1}, {64000, 1}, {64001, 2}, {128000, 2}, {128001, 3}};
  for (const auto& c : cases) {
    zmw::AnimationV3 a = small_animation();
    zmw::Bytes data(c.length);
    // i * 7 alone repeats every 256 bytes, and 64000 is a multiple of 256, so a piece put in the
    // wrong place would look right. With i / 256 added, byte 0 is 0 and byte 64000 is 250.
    for (uint32_t i = 0; i < c.length; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 256);
    a.clips = {{data, 0, {}}};
    machine_.write_file("FILM.ZM", zmw::write_v3(a));
    // One poll for the picture, one for the frame list and one for each piece.
    const int polls = 2 + c.pieces;

    // Clears what the case before may have left in the queue, which would shift the count.
    keyboard_reset();
    type_keys_then_esc(polls);
    ASSERT_EQ(load_animation("FILM.ZM"), LOAD_OK) << c.length;
    // The Esc is still waiting, so there were no more polls than keys in front of it.
    EXPECT_TRUE(keyboard_has_key()) << c.length;
    EXPECT_EQ(block_bytes(animation.clip_table[0], c.length), data) << c.length;
    release_animation();

    // The load above left its Esc unread; it would stop this one at the first poll.
    keyboard_reset();
    type_keys_then_esc(polls - 1);
    // With one key fewer the last poll reads the Esc, so there were no fewer polls either.
    EXPECT_EQ(load_animation("FILM.ZM"), LOAD_ABORTED) << c.length;
    release_animation();
  }
}

// Two keys for the two polls of a film with one picture and no clips: each poll takes a key and
// drops it if it is not Esc.
TEST_F(Loader, OtherKeysTypedDuringLoadingAreSwallowed) {
  keyboard_push(SCAN_A, 'a');
  keyboard_push(SCAN_A, 'a');
  ASSERT_EQ(load(zmw::write_v3(small_animation())), LOAD_OK);
  EXPECT_FALSE(keyboard_has_key());
}

}  // namespace
