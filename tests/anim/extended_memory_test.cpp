// Pictures in extended memory: which go there, in blocks of what size, moved
// how, and that every block comes back.
#include "viewer/anim/extended_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "platform/devices/keyboard.h"
#include "platform/machine/cpu.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "platform/machine/vectors.h"
#include "platform/xms/xms.h"
#include "tests/support/screen_watch.h"
#include "tests/support/test_machine.h"
#include "tools/zmwriter/zm_writer.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/drawing.h"
#include "viewer/playback/player.h"
#include "viewer/playback/vga_display.h"

namespace {

constexpr uint8_t SCAN_ESC = 0x01;
constexpr uint8_t SCAN_A = 0x1E;
constexpr FarPtr FRAME_BUFFER{GRAPHICS_SEGMENT, 0};

// A viewer started on a machine with `xms` (detected as at start-up).
class ExtendedMemory : public ::testing::Test {
 protected:
  // By default 1024 KB of extended memory and a 600 KB heap. The derived fixtures change only
  // these figures.
  explicit ExtendedMemory(TestXms xms = TestXms{true, 1024}, uint32_t heap_kb = 600)
      : machine_(heap_kb, xms) {
    // machine_ is built before this body runs, so detection finds the driver of this test's
    // machine.
    animation.xms_present = xms_detect();
  }
  // Runs before machine_ is destroyed, so the blocks go back while their heap and driver still
  // exist.
  ~ExtendedMemory() override { release_animation(); }

  // Writes a film that shows only its first picture and loads it; the caller looks at the global
  // animation afterwards. Each call replaces FILM.ZM.
  LoadStatus load(const std::vector<zmw::Picture>& pictures) {
    zmw::AnimationV3 a;
    a.title = "Big";
    a.pictures = pictures;
    a.frames = {0, CMD_END};
    machine_.write_file("FILM.ZM", zmw::write_v3(a));
    return load_animation("FILM.ZM");
  }

  // Size in KB of a block, from the driver's handle information.
  static uint16_t block_kb(uint16_t handle) {
    CpuRegs regs;
    // The handle goes in and the size comes back in the same register, dx; ax is 1 when the call
    // succeeded.
    regs.set_ah(XMS_HANDLE_INFO);
    regs.dx = handle;
    call_far(xms_access.entry, regs);
    EXPECT_EQ(regs.ax, 1) << "handle " << handle;
    return regs.dx;
  }

  // The record of the last move, as the driver read it.
  static XmsMoveRecord last_move() {
    // The next move overwrites the record, so it must be read before another picture is loaded or
    // fetched.
    XmsMoveRecord r;
    r.length = mem_read32(far_add(xms_access.move_record, XMS_MOVE_LENGTH_AT));
    r.source_handle = mem_read16(far_add(xms_access.move_record, XMS_MOVE_SOURCE_HANDLE_AT));
    r.source_offset = mem_read32(far_add(xms_access.move_record, XMS_MOVE_SOURCE_OFFSET_AT));
    r.destination_handle = mem_read16(far_add(xms_access.move_record, XMS_MOVE_DEST_HANDLE_AT));
    r.destination_offset = mem_read32(far_add(xms_access.move_record, XMS_MOVE_DEST_OFFSET_AT));
    return r;
  }

  // Draws picture p centred on a cleared screen and says whether the screen
  // shows exactly its pixels there and nothing else.
  static bool draws_exactly(uint16_t p, const zmw::Picture& picture) {
    // Fills the screen with 0xEE first, so that a pixel drawn outside the picture shows as a
    // difference.
    mem_fill(FRAME_BUFFER, 0xEE, FRAME_BUFFER_SIZE);
    PictureState state;
    draw_picture(p, state);
    std::vector<uint8_t> screen(FRAME_BUFFER_SIZE);
    mem_copy_out(screen.data(), FRAME_BUFFER, FRAME_BUFFER_SIZE);
    // Both divisions round down: a picture of 101 x 51 starts at 160 - 50 = 110 and 100 - 25 = 75,
    // and covers columns 110 to 210 and rows 75 to 125.
    const int left = SCREEN_WIDTH / 2 - picture.width / 2;
    const int top = SCREEN_HEIGHT / 2 - picture.height / 2;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
      for (int x = 0; x < SCREEN_WIDTH; ++x) {
        const bool inside =
            x >= left && x < left + picture.width && y >= top && y < top + picture.height;
        const uint8_t want =
            inside ? picture.pixels[static_cast<size_t>((y - top) * picture.width + x - left)]
                   : 0xEE;
        if (screen[static_cast<size_t>(y * SCREEN_WIDTH + x)] != want) return false;
      }
    }
    return true;
  }

  TestMachine machine_;
};

// Checks both roundings: a block is the pixel count rounded up to whole kilobytes, a move the
// count rounded up to an even number of bytes. A picture of 101 x 51 has 5151 pixels, so it takes
// 6 KB and moves 5152 bytes; 32 x 32 is exactly 1024 and gains nothing in either.
TEST_F(ExtendedMemory, BlocksOfWholeKilobytesAndEvenMoves) {
  const struct {
    int16_t width, height;
    uint16_t kb;
    uint32_t move;
  } cases[] = {
      {320, 200, 63, 64000}, {101, 51, 6, 5152}, {1, 1, 1, 2}, {32, 32, 1, 1024}, {41, 25, 2, 1026},
  };
  for (const auto& c : cases) {
    const zmw::Picture picture = zmw::pattern_picture(c.width, c.height, 7);
    const uint16_t free_before = xms_free_kb();
    ASSERT_EQ(load({picture}), LOAD_OK) << c.width << "x" << c.height;
    const uint16_t handle = animation.pictures.xms_handle[0];
    ASSERT_NE(handle, 0);
    // A picture is in one place only: with a handle its conventional pointer stays null.
    EXPECT_TRUE(animation.pictures.conventional[0].is_null());
    EXPECT_EQ(block_kb(handle), c.kb);
    EXPECT_EQ(xms_free_kb(), free_before - c.kb);

    // Loading moves from conventional memory, which the driver knows as handle 0, to the start of
    // the picture's block.
    XmsMoveRecord stored = last_move();
    EXPECT_EQ(stored.length, c.move);
    EXPECT_EQ(stored.source_handle, 0);
    EXPECT_EQ(stored.destination_handle, handle);
    EXPECT_EQ(stored.destination_offset, 0u);

    // Drawing makes the opposite move, from the block to the transfer buffer, and so replaces the
    // record read above.
    EXPECT_TRUE(draws_exactly(0, picture)) << c.width << "x" << c.height;
    XmsMoveRecord fetched = last_move();
    EXPECT_EQ(fetched.length, c.move);
    EXPECT_EQ(fetched.source_handle, handle);
    EXPECT_EQ(fetched.source_offset, 0u);
    EXPECT_EQ(fetched.destination_handle, 0);
    const FarPtr buffer = animation.transfer_buffer;
    // With handle 0 the offset field holds a far pointer, segment in the high word: 1234:0010
    // would be 0x12340010.
    EXPECT_EQ(fetched.destination_offset,
              static_cast<uint32_t>(buffer.segment) << 16 | buffer.offset);

    release_animation();
    // Every case starts from the same free memory only if this one gave its block back.
    EXPECT_EQ(xms_free_kb(), free_before);
  }
}

// Sixty kilobytes is just short of the 63 that a full-screen picture needs.
class SixtyKilobytes : public ExtendedMemory {
 protected:
  SixtyKilobytes() : ExtendedMemory(TestXms{true, 60}) {}
};

// One refusal must not turn the loader away from extended memory for the rest of the film. The
// first picture needs 63 KB of 60 and stays conventional; the second has 16000 pixels, takes 16 KB
// and leaves 44.
TEST_F(SixtyKilobytes, AFullScreenPictureIsRefusedALaterSmallerOneIsNot) {
  const std::vector<zmw::Picture> pictures = {zmw::pattern_picture(320, 200, 1),
                                              zmw::pattern_picture(160, 100, 2)};
  ASSERT_EQ(load(pictures), LOAD_OK);
  EXPECT_EQ(animation.pictures.xms_handle[0], 0);
  EXPECT_FALSE(animation.pictures.conventional[0].is_null());
  const uint16_t handle = animation.pictures.xms_handle[1];
  ASSERT_NE(handle, 0);
  EXPECT_TRUE(animation.pictures.conventional[1].is_null());
  EXPECT_EQ(block_kb(handle), 16);
  EXPECT_EQ(xms_free_kb(), 60 - 16);
  EXPECT_TRUE(draws_exactly(0, pictures[0]));
  EXPECT_TRUE(draws_exactly(1, pictures[1]));
}

// Room for two full-screen pictures, 126 KB, with 4 KB over for small ones.
class PartlyGranted : public ExtendedMemory {
 protected:
  PartlyGranted() : ExtendedMemory(TestXms{true, 130}) {}
};

// After two pictures of 63 KB, 4 KB are left: the third is refused, the 40 x 40 one (1600 pixels)
// takes 2 KB, and the last needs 6 KB with only 2 left.
TEST_F(PartlyGranted, PicturesTheDriverRefusesAreConventionalAndAllOfThemShow) {
  const std::vector<zmw::Picture> pictures = {
      zmw::pattern_picture(320, 200, 1), zmw::pattern_picture(320, 200, 2),
      zmw::pattern_picture(320, 200, 3), zmw::pattern_picture(40, 40, 4),
      zmw::pattern_picture(101, 51, 5)};
  ASSERT_EQ(load(pictures), LOAD_OK);
  const bool in_extended[] = {true, true, false, true, false};
  for (uint16_t p = 0; p < pictures.size(); ++p) {
    // The two expectations together say that each picture is in exactly one of the two memories.
    EXPECT_EQ(animation.pictures.xms_handle[p] != 0, in_extended[p]) << p;
    EXPECT_EQ(animation.pictures.conventional[p].is_null(), in_extended[p]) << p;
  }
  // Out of order, so each picture is fetched anew over another in the buffer.
  for (uint16_t p : {uint16_t{4}, uint16_t{0}, uint16_t{3}, uint16_t{1}, uint16_t{2}, uint16_t{0}})
    EXPECT_TRUE(draws_exactly(p, pictures[p])) << p;
}

TEST_F(PartlyGranted, PlaybackShowsEveryPictureWhereverItIs) {
  // Solid pictures: the watch names each by its colour as it is drawn.
  zmw::AnimationV3 a;
  a.title = "Parts";
  // Picture i gets colour i + 1, so the frames 0, 1, 2, 3, 4, 2, 0 must be seen as 1, 2, 3, 4, 5,
  // 3, 1.
  for (uint8_t i = 0; i < 4; ++i) a.pictures.push_back(zmw::solid_picture(320, 200, i + 1));
  a.pictures.push_back(zmw::solid_picture(30, 30, 5));
  a.frames = {0, 1, 2, 3, 4, 2, 0, CMD_END};
  machine_.write_file("PARTS.ZM", zmw::write_v3(a));
  ASSERT_EQ(load_animation("PARTS.ZM"), LOAD_OK);
  EXPECT_NE(animation.pictures.xms_handle[1], 0);
  EXPECT_EQ(animation.pictures.xms_handle[2], 0);
  // 900 pixels fit in the 4 KB that the first two pictures left.
  EXPECT_NE(animation.pictures.xms_handle[4], 0);

  keyboard_set_exhausted_query([] { return false; });
  set_mode_13h();
  // Made before playback starts, so that the first picture drawn is seen too.
  ScreenWatch watch;
  EXPECT_EQ(play_animation(), PLAY_ENDED);
  // The query is a global setting; it is taken back so that it does not outlast this playback.
  keyboard_set_exhausted_query(nullptr);
  std::vector<uint8_t> colours;
  for (const DrawnPicture& d : watch.pictures()) colours.push_back(d.colour);
  EXPECT_EQ(colours, (std::vector<uint8_t>{1, 2, 3, 4, 5, 3, 1}));
}

// An aborted load keeps what it has taken so far, and release_animation gives it back. Each
// picture has 1280 pixels and takes 2 KB.
TEST_F(ExtendedMemory, EscDuringTheLoadGivesEveryBlockBack) {
  const uint16_t xms_before = xms_free_kb();
  const uint32_t heap_before = heap_free_bytes();
  std::vector<zmw::Picture> pictures;
  for (uint8_t i = 0; i < 12; ++i) pictures.push_back(zmw::pattern_picture(64, 20, i));
  // The poll before the 10th picture's data reads the Esc.
  for (int i = 0; i < 9; ++i) keyboard_push(SCAN_A, 'a');
  keyboard_push(SCAN_ESC, 27);
  ASSERT_EQ(load(pictures), LOAD_ABORTED);
  int blocks = 0;
  for (uint16_t handle : animation.pictures.xms_handle) blocks += handle != 0;
  // The tenth block is already taken when the poll reads the Esc, so ten blocks are out, 20 KB,
  // and not nine.
  EXPECT_EQ(blocks, 10);
  EXPECT_EQ(xms_free_kb(), xms_before - 20);
  EXPECT_FALSE(animation.transfer_buffer.is_null());

  release_animation();
  for (uint16_t handle : animation.pictures.xms_handle) EXPECT_EQ(handle, 0);
  EXPECT_TRUE(animation.transfer_buffer.is_null());
  EXPECT_EQ(xms_free_kb(), xms_before);
  EXPECT_EQ(heap_free_bytes(), heap_before);
  release_animation();  // twice is harmless
  EXPECT_EQ(xms_free_kb(), xms_before);
}

// Twelve full-screen pictures are 768000 bytes, more than the 600 KB heap could hold, but their
// 756 KB of blocks fit in 1024 and leave 268.
TEST_F(ExtendedMemory, AFilmLargerThanConventionalMemoryFitsWithExtendedMemory) {
  std::vector<zmw::Picture> pictures;
  for (uint8_t i = 0; i < 12; ++i) pictures.push_back(zmw::pattern_picture(320, 200, i));
  // Checks the premise: if the film fitted in the heap, the test would prove nothing.
  ASSERT_GT(12u * 64000, heap_free_bytes());
  ASSERT_EQ(load(pictures), LOAD_OK);
  for (uint16_t p = 0; p < 12; ++p) ASSERT_NE(animation.pictures.xms_handle[p], 0) << p;
  EXPECT_TRUE(draws_exactly(11, pictures[11]));
  EXPECT_EQ(xms_free_kb(), 1024 - 12 * 63);
}

TEST_F(ExtendedMemory, TheTransferBufferMustFitInConventionalMemory) {
  heap_alloc(heap_largest_block() - 60000);  // leaves room for a picture, not the buffer
  ASSERT_LT(heap_largest_block(), TRANSFER_BUFFER_SIZE);
  EXPECT_EQ(load({zmw::pattern_picture(8, 8, 0)}), LOAD_NO_MEMORY);
  // The load fails without having taken extended memory: no handle is set and all 1024 KB are
  // free.
  EXPECT_EQ(animation.pictures.xms_handle[0], 0);
  EXPECT_EQ(xms_free_kb(), 1024);
}

// The free-memory field (row 21, columns 20-33) as it stands.
std::string memory_field() {
  std::string field;
  for (int column = 20; column <= 33; ++column) {
    // A text cell is two bytes, the character first, in rows of 80. Row 21, column 20 is at (20 *
    // 80 + 19) * 2 = 3238.
    const auto cell = static_cast<uint16_t>(((21 - 1) * 80 + column - 1) * 2);
    field += static_cast<char>(mem_read8(FarPtr{TEXT_SEGMENT, cell}));
  }
  return field;
}

// Each picture's move into its block fills the move record anew: the field
// then shows what the pictures before left free.
std::vector<std::string> g_fields;
// An observer for mem_observe_writes: it needs only the moment of the write, so its arguments go
// unused.
void note_field(void*, uint32_t, uint32_t, Nanos) { g_fields.push_back(memory_field()); }

TEST_F(ExtendedMemory, TheMemoryFieldFallsWhileTheFilmLoads) {
  std::vector<zmw::Picture> pictures;
  for (uint8_t i = 0; i < 8; ++i) pictures.push_back(zmw::pattern_picture(320, 200, i));
  g_fields.clear();
  // Watches only the record's first byte, so that filling the record calls the observer once for
  // each picture.
  mem_observe_writes(linear_address(xms_access.move_record), 1, note_field, nullptr);
  ASSERT_EQ(load(pictures), LOAD_OK);
  // Takes the observer off before anything else can write the record.
  mem_observe_writes(0, 0, nullptr, nullptr);
  ASSERT_EQ(g_fields.size(), pictures.size());
  g_fields.erase(g_fields.begin());  // before the first picture: not drawn yet
  // The last picture's figure has no later move to note it, so it is read here; there are again
  // eight figures, one after each picture.
  g_fields.push_back(memory_field());

  std::vector<uint32_t> shown;
  for (const std::string& field : g_fields) {
    // Eight characters of number and then the unit: 14 in all, the width of the field.
    ASSERT_EQ(field.substr(8), " Bytes") << field;
    shown.push_back(static_cast<uint32_t>(std::stoul(field.substr(0, 8))));
  }
  // 63 KB less with each picture; the last figure is drawn before the frame
  // list takes its paragraph.
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i - 1] - shown[i], 63u * 1024) << i;
  // Eight blocks of 63 KB leave 520 KB extended. The 16 bytes are the paragraph that the frame
  // list has taken since the figure was drawn.
  EXPECT_EQ(shown.back(), heap_free_bytes() + 16 + (1024u - 8 * 63) * 1024);
}

// A machine without an extended memory driver.
class NoDriver : public ExtendedMemory {
 protected:
  NoDriver() : ExtendedMemory(NO_XMS) {}
};

TEST_F(NoDriver, EverythingGoesToConventionalMemory) {
  EXPECT_FALSE(animation.xms_present);
  const uint32_t heap_before = heap_free_bytes();
  const std::vector<zmw::Picture> pictures = {zmw::pattern_picture(320, 200, 1),
                                              zmw::pattern_picture(101, 51, 2)};
  ASSERT_EQ(load(pictures), LOAD_OK);
  for (uint16_t p = 0; p < 2; ++p) {
    EXPECT_EQ(animation.pictures.xms_handle[p], 0);
    EXPECT_FALSE(animation.pictures.conventional[p].is_null());
    EXPECT_TRUE(draws_exactly(p, pictures[p])) << p;
  }
  EXPECT_TRUE(animation.transfer_buffer.is_null());
  // 64000 and 5152 bytes, and 4 bytes of frame list, each in whole paragraphs.
  EXPECT_EQ(heap_before - heap_free_bytes(), 64000u + 5152 + 16);

  std::vector<zmw::Picture> many;
  for (uint8_t i = 0; i < 12; ++i) many.push_back(zmw::pattern_picture(320, 200, i));
  // Gives back the first film, so that the heap can be compared with heap_before once more.
  release_animation();
  // 768000 bytes of pictures against a 600 KB heap.
  EXPECT_EQ(load(many), LOAD_NO_MEMORY);  // the length test, before any block
  EXPECT_EQ(heap_free_bytes(), heap_before);
}

// Uses no fixture, since it needs two different machines; the inner blocks end the first before
// the second is made.
TEST(ExtendedMemoryDetection, OnceAtStartUpFromTheMultiplexInterrupt) {
  {
    TestMachine machine(600, TestXms{true, 0});
    EXPECT_TRUE(xms_detect());  // a driver with nothing free is still there
    EXPECT_FALSE(xms_access.entry.is_null());
    EXPECT_EQ(xms_free_kb(), 0);
    // Handle 0 stands for no block.
    EXPECT_EQ(xms_alloc(1), 0);
  }
  {
    TestMachine machine(600, NO_XMS);
    EXPECT_FALSE(xms_detect());
  }
}

}  // namespace
