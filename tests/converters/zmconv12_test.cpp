// ZMCONV12: version 1 files become version 2 files under the same name,
// with the screen format the frame list's form tells and the list in
// 16-bit entries; any failure leaves the source as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "converters/front_end.h"
#include "converters/zmconv12/v1_to_v2.h"
#include "converters/zmconv12/zmconv12_main.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "tests/converters/converter_fixture.h"

namespace {

namespace fs = std::filesystem;

zmw::AnimationV1 old_film(int blocks, zmw::Bytes frames) {
  zmw::AnimationV1 a;
  a.title = "Vecchio";
  for (int b = 0; b < blocks; ++b) a.screens.push_back(numbered_block(b));
  a.frames = std::move(frames);
  return a;
}

// The caller passes the format and entries worked out by hand, so the expectation does not repeat
// the converter's arithmetic. The author stays unset because version 1 has no such field.
zmw::AnimationV2 as_v2(const zmw::AnimationV1& a, uint8_t format, std::vector<uint16_t> frames) {
  zmw::AnimationV2 v2;
  v2.screen_format = format;
  v2.title = a.title;
  v2.palette = a.palette;
  v2.screens = a.screens;
  v2.frames = std::move(frames);
  return v2;
}

class Zmconv12 : public ConverterTest {};

// Bytes count as signed. In format 0 an entry is the byte less one: 3 gives 2, and 200 is -56,
// giving -57 or 0xFFC7. A first byte of 11 or 12 selects format 1, where tens and units count from
// one in a grid four wide: 34 gives (3-1)*4 + (4-1) = 11. The same sum turns 0 into -5, and 220,
// which is -36, into -23, since division truncates toward zero.
TEST_F(Zmconv12, TheFirstFrameByteChoosesTheFormatAndEveryByteIsConverted) {
  struct Case {
    const char* what;
    zmw::Bytes frames;
    uint8_t format;
    std::vector<uint16_t> entries;
  } cases[] = {
      {"plain, from 3", {3, 1, 2, 0, 255}, 0, {2, 0, 1, 0xFFFF, 0xFFFE}},
      {"plain, later codes of two digits", {1, 11, 14}, 0, {0, 10, 13}},
      {"two digits", {11, 14, 21}, 1, {0, 3, 4}},
      {"two digits with commands", {12, 0, 220, 34}, 1, {1, 0xFFFB, 0xFFE9, 11}},
      {"first byte signed", {200, 11}, 0, {0xFFC7, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const zmw::AnimationV1 a = old_film(2, c.frames);
    m.write_file("OLD.ZM", zmw::write_v1(a));
    EXPECT_EQ(zmconv12({"OLD.ZM"}), BATCH_OK);
    EXPECT_EQ(m.read_file("OLD.ZM"), zmw::write_v2(as_v2(a, c.format, c.entries)));
    EXPECT_FALSE(m.file_exists("OLD.ZM$"));
  }
}

TEST_F(Zmconv12, AStoredLineFeedEndsTheTitleAndTheBytesBehindItStay) {
  const zmw::AnimationV1 a = old_film(0, {1});
  std::string bytes = zmw::write_v1(a);
  // "Linea" LF "Due": the line feed (0xF5 stored) after five characters.
  const std::string title = "Linea\nDue";
  // Texts are stored complemented, and the version 1 title starts right behind the version byte.
  for (size_t i = 0; i < 20; ++i)
    bytes[1 + i] = i < title.size() ? static_cast<char>(~title[i]) : '\0';
  m.write_file("T.ZM", bytes);
  ASSERT_EQ(zmconv12(), BATCH_OK);
  const std::string out = m.read_file("T.ZM");
  // The 792 bytes ahead of the blocks in version 1, a format byte and a 20-byte author make 813;
  // the single 16-bit entry brings the file to 815.
  ASSERT_GE(out.size(), 815u);
  for (size_t i = 0; i < 20; ++i) {
    // Only the line feed at index 5 turns into a zero; "Due" stays stored behind it. The title
    // moves from offset 1 to 2 because the format byte now precedes it.
    const char expected = i == 5 ? '\0' : bytes[1 + i];
    EXPECT_EQ(out[2 + i], expected) << i;
  }
  EXPECT_EQ(out.substr(22, 20), std::string(20, '\0'));  // no author
}

// Twenty characters fill the field and leave no room for a terminator, so forcing a zero into the
// last byte would lose the T.
TEST_F(Zmconv12, ATwentyCharacterTitleIsKeptWhole) {
  zmw::AnimationV1 a = old_film(1, {1});
  a.title = "ABCDEFGHIJKLMNOPQRST";
  m.write_file("T.ZM", zmw::write_v1(a));
  ASSERT_EQ(zmconv12(), BATCH_OK);
  EXPECT_EQ(m.read_file("T.ZM"), zmw::write_v2(as_v2(a, 0, {0})));
}

TEST_F(Zmconv12, EveryFailureKeepsTheSourceAndShowsItsMessage) {
  std::string short_block = zmw::write_v1(old_film(2, {1}));
  // The first block is complete and the second stops after 100 bytes, so the failure comes midway
  // through the pictures.
  short_block.resize(792 + 64000 + 100);
  std::string short_list = zmw::write_v1(old_film(1, {1, 1, 1, 1}));
  short_list.resize(short_list.size() - 2);
  zmw::AnimationV1 many = old_film(0, {1});
  many.screen_count = 21;
  zmw::AnimationV1 long_list = old_film(0, {1});
  // At two bytes an entry, 32768 of them would take 65536 bytes, one more than a 16-bit size can
  // express.
  long_list.frame_count = 32768;
  zmw::AnimationV2 v2;
  v2.frames = {0};
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"no frames", zmw::write_v1(old_film(1, {})), "Memoria insufficiente"},
      {"a block cut", short_block, "Errore nel file sorgente"},
      {"the list cut", short_list, "Errore nel file sorgente"},
      {"header cut", zmw::write_v1(old_film(0, {1})).substr(0, 300), "Errore nel file sorgente"},
      {"empty", "", "Errore nel file sorgente"},
      {"21 blocks", zmw::write_v1(many), "Errore nel file sorgente"},
      {"32768 frame bytes", zmw::write_v1(long_list), "Errore nel file sorgente"},
      {"version 2", zmw::write_v2(v2), "File gia' convertito"},
      {"version 3", zmw::write_v3(zmw::AnimationV3{}), "File gia' convertito"},
      {"version 7", std::string(900, '\x07'), "File gia' convertito"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.write_file("OLD.ZM", c.bytes);
    zmconv12({"OLD"});
    EXPECT_EQ(m.read_file("OLD.ZM"), c.bytes);
    EXPECT_FALSE(m.file_exists("OLD.ZM$"));
    // "FILE :", the name right-aligned in 13 columns, " >" and two spaces fill columns 0 to 22, so
    // the message starts at 23.
    EXPECT_EQ(row(7).substr(23, std::string(c.message).size()), c.message) << row(7);
  }
}

TEST_F(Zmconv12, MoreBlocksThanMemoryHoldsIsAMemoryFailure) {
  // Room for two 64000-byte blocks, not three.
  ASSERT_FALSE(heap_alloc(heap_largest_block() - 150000).is_null());
  const std::string bytes = zmw::write_v1(old_film(3, {1, 2, 3}));
  m.write_file("OLD.ZM", bytes);
  // Two blocks take 128000 of the 150000 bytes left over, and a third would need 192000 in all.
  EXPECT_EQ(zmconv12(), BATCH_SOME_FAILED);
  EXPECT_EQ(m.read_file("OLD.ZM"), bytes);
  EXPECT_EQ(row(7).substr(23, 21), "Memoria insufficiente");
}

// The read half's N + 4 dots, then the write half's N + 6.
TEST_F(Zmconv12, BothHalvesShowTheirDots) {
  struct Counter {
    int dots = 0;
    static void seen(void* self, uint32_t linear, uint32_t length, Nanos) {
      // A text cell is two bytes, character then attribute, so even addresses hold characters and
      // cell % 80 is the column. Starting at column 23 keeps the dot in OLD.ZM out of the count.
      const uint32_t cell = (linear - 0xB8000) / 2;
      if (length == 1 && linear % 2 == 0 && cell % 80 >= 23 && *mem_linear(linear) == '.')
        ++static_cast<Counter*>(self)->dots;
    }
  };
  for (int blocks : {0, 1, 3}) {
    SCOPED_TRACE(blocks);
    m.write_file("OLD.ZM", zmw::write_v1(old_film(blocks, {1})));
    Counter counter;
    mem_observe_writes(0xB8000, 4000, Counter::seen, &counter);
    zmconv12();
    // The counter lives only for one pass of the loop, so the observer has to be removed before it
    // goes out of scope.
    mem_observe_writes(0, 0, nullptr, nullptr);
    EXPECT_EQ(counter.dots, (blocks + 4) + (blocks + 6));
  }
}

}  // namespace
