// ZM-CONV: version 2 files become version 3 files under the same name, the
// pictures cut from the screen blocks in numbering order; any failure leaves
// the source as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "converters/front_end.h"
#include "converters/zm-conv/v2_to_v3.h"
#include "platform/machine/memory.h"
#include "tests/converters/converter_fixture.h"

namespace {

namespace fs = std::filesystem;

zmw::Bytes stored_field(const std::string& text, size_t old_size, size_t new_size) {
  zmw::Bytes field(new_size, 0);
  for (size_t i = 0; i < text.size() && i < old_size; ++i)
    field[i] = static_cast<uint8_t>(~static_cast<uint8_t>(text[i]));
  return field;
}

zmw::AnimationV2 film(uint8_t format, int blocks, std::vector<uint16_t> frames = {0, 0xFFFC}) {
  zmw::AnimationV2 a;
  a.screen_format = format;
  a.title = "Titolo";
  a.author = "Autore";
  for (int b = 0; b < blocks; ++b) a.screens.push_back(numbered_block(b));
  a.frames = std::move(frames);
  return a;
}

// The version 3 file ZM-CONV should make of `a`, by our own writer.
std::string expected_v3(const zmw::AnimationV2& a) {
  zmw::AnimationV3 v3;
  v3.title_field = stored_field(a.title, 20, 40);
  v3.author_field = stored_field(a.author, 20, 40);
  v3.palette = a.palette;
  for (const zmw::Bytes& block : a.screens)
    for (zmw::Picture& p : tiles_of(block, a.screen_format)) v3.pictures.push_back(p);
  v3.frames = a.frames;
  return zmw::write_v3(v3);
}

class ZmConv : public ConverterTest {};

TEST_F(ZmConv, EachFormatGivesItsPicturesInNumberingOrder) {
  struct Case {
    uint8_t format;
    int blocks;
    uint16_t pictures;
  } cases[] = {{0, 2, 2}, {1, 2, 8}, {2, 1, 16}, {2, 3, 48}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int{c.format} << ", " << c.blocks << " blocks");
    const zmw::AnimationV2 a = film(c.format, c.blocks);
    m.write_file("FILM.ZM", zmw::write_v2(a));
    EXPECT_EQ(zm_conv({"FILM.ZM"}), BATCH_OK);
    const std::string out = m.read_file("FILM.ZM");
    ASSERT_GE(out.size(), 906u);
    EXPECT_EQ(static_cast<uint8_t>(out[132]) | static_cast<uint8_t>(out[133]) << 8, c.pictures);
    EXPECT_EQ(out, expected_v3(a));
    EXPECT_FALSE(m.file_exists("FILM.ZM$"));
  }
}

TEST_F(ZmConv, TwentyCharacterTextsKeepAllTheirBytesAndGainAZero) {
  zmw::AnimationV2 a = film(0, 1);
  a.title = "ABCDEFGHIJKLMNOPQRST";
  a.author = "abcdefghijklmnopqrst";
  m.write_file("FILM.ZM", zmw::write_v2(a));
  ASSERT_EQ(zm_conv(), BATCH_OK);
  const std::string out = m.read_file("FILM.ZM");
  ASSERT_GE(out.size(), 906u);
  EXPECT_EQ(out[52 + 20], 0);
  EXPECT_EQ(out[92 + 20], 0);
  EXPECT_EQ(static_cast<uint8_t>(out[52 + 19]), static_cast<uint8_t>(~'T'));
  EXPECT_EQ(static_cast<uint8_t>(out[92 + 19]), static_cast<uint8_t>(~'t'));
  EXPECT_EQ(out, expected_v3(a));
}

TEST_F(ZmConv, TheFrameListComesOutByteForByte) {
  std::vector<uint16_t> frames;
  for (int i = 0; i < 3000; ++i) frames.push_back(static_cast<uint16_t>(i * 40503u));
  const zmw::AnimationV2 a = film(1, 1, frames);
  m.write_file("FILM.ZM", zmw::write_v2(a));
  ASSERT_EQ(zm_conv(), BATCH_OK);
  const std::string v2 = zmw::write_v2(a), v3 = m.read_file("FILM.ZM");
  ASSERT_GE(v3.size(), 6000u);
  EXPECT_EQ(v3.substr(v3.size() - 6000), v2.substr(v2.size() - 6000));
}

// A failure leaves the source byte for byte and no temporary beside it
// (not even one a run before left); the screen says which.
TEST_F(ZmConv, EveryFailureKeepsTheSourceAndShowsItsMessage) {
  std::string no_frames = zmw::write_v2(film(1, 1, {}));
  std::string format_3 = zmw::write_v2(film(0, 1));
  format_3[1] = 3;
  std::string short_source = zmw::write_v2(film(0, 2));
  short_source.resize(short_source.size() - 64000);
  std::string short_header = zmw::write_v2(film(0, 0)).substr(0, 400);
  zmw::AnimationV1 v1;
  v1.frames = {1};
  v1.screens.push_back(numbered_block(0));
  std::string v3 = zmw::write_v3(zmw::AnimationV3{});
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"no frames", no_frames, "Memoria insufficiente"},
      {"screen format 3", format_3, "Errore nel file sorgente"},
      {"a block short", short_source, "Errore nel file sorgente"},
      {"header cut", short_header, "Errore nel file sorgente"},
      {"empty", "", "Errore nel file sorgente"},
      {"version 1", zmw::write_v1(v1), "Utilizzare prima ZM-CONV"},
      {"version 3", v3, "File gia' convertito"},
      {"version 9", std::string(1000, '\x09'), "Versione sconosciuta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.write_file("FILM.ZM", c.bytes);
    m.write_file("FILM.ZM$", "left by an earlier run");
    zm_conv({"FILM"});
    EXPECT_EQ(m.read_file("FILM.ZM"), c.bytes);
    // Where nothing was written (no version byte, another version) the
    // folder is not touched at all.
    const bool written = std::string(c.what).rfind("version", 0) != 0 && !c.bytes.empty();
    EXPECT_EQ(m.file_exists("FILM.ZM$"), !written);
    EXPECT_EQ(row(7).substr(23, std::string(c.message).size()), c.message) << row(7);
  }
}

TEST_F(ZmConv, AnExistingTemporaryFileIsReplacedAndTheSourceConverted) {
  const zmw::AnimationV2 a = film(2, 1);
  m.write_file("FILM.ZM", zmw::write_v2(a));
  m.write_file("FILM.ZM$", std::string(200000, 'x'));
  ASSERT_EQ(zm_conv({"FILM.ZM"}), BATCH_OK);
  EXPECT_EQ(m.read_file("FILM.ZM"), expected_v3(a));
  EXPECT_FALSE(m.file_exists("FILM.ZM$"));
}

TEST_F(ZmConv, ATemporaryNameThatIsAFolderStopsOnlyThatFile) {
  m.write_file("A.ZM", zmw::write_v2(film(0, 1)));
  m.write_file("B.ZM", zmw::write_v2(film(0, 1)));
  fs::create_directory(m.host_path("A.ZM$"));
  EXPECT_EQ(zm_conv(), BATCH_SOME_FAILED);
  EXPECT_EQ(m.read_file("A.ZM"), zmw::write_v2(film(0, 1)));
  EXPECT_EQ(m.read_file("B.ZM"), expected_v3(film(0, 1)));
  EXPECT_NE(row(7).find("Impossibile creazione file"), std::string::npos) << row(7);
  EXPECT_EQ(row(8).substr(0, 23), "FILE :         B.ZM >  ");
}

constexpr uint32_t TEXT_MEMORY = 0xB8000, TEXT_PAGE_BYTES = 4000;

// Dots written to the screen's character cells while a run goes.
struct DotCounter {
  int dots = 0;
  static void seen(void* self, uint32_t linear, uint32_t length, Nanos) {
    const uint32_t cell = (linear - TEXT_MEMORY) / 2;
    // Behind the arrow, so the dot of a file name does not count.
    if (length == 1 && linear % 2 == 0 && cell % 80 >= 23 && *mem_linear(linear) == '.')
      ++static_cast<DotCounter*>(self)->dots;
  }
};

// 10 + N x (1 + T) dots, behind the arrow, until the result clears them.
TEST_F(ZmConv, TheDotsOfAConversionAreCounted) {
  struct Case {
    uint8_t format;
    int blocks;
  } cases[] = {{0, 2}, {1, 1}, {2, 1}, {1, 0}, {0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int{c.format} << ", " << c.blocks << " blocks");
    m.write_file("FILM.ZM", zmw::write_v2(film(c.format, c.blocks)));
    DotCounter counter;
    mem_observe_writes(TEXT_MEMORY, TEXT_PAGE_BYTES, DotCounter::seen, &counter);
    zm_conv({"FILM.ZM"});
    mem_observe_writes(0, 0, nullptr, nullptr);
    EXPECT_EQ(counter.dots, 10 + c.blocks * (1 + (1 << (2 * c.format))));
    EXPECT_EQ(row(7), "FILE :      FILM.ZM >" + std::string(59, ' '));
  }
}

// Dots that pass column 80 go on below; the result clears from column 24 of
// the row where they ended, and the next file takes the row after it.
TEST_F(ZmConv, DotsThatWrapLeaveTheirFirstRowAndTheNextFileMovesDown) {
  m.write_file("A.ZM", zmw::write_v2(film(2, 4)));  // 78 dots
  m.write_file("B.ZM", zmw::write_v2(film(0, 0)));
  zm_conv();
  EXPECT_EQ(row(7), "FILE :         A.ZM >  " + std::string(57, '.'));
  EXPECT_EQ(row(8), std::string(21, '.') + std::string(59, ' '));
  EXPECT_EQ(row(9).substr(0, 21), "FILE :         B.ZM >");
}

}  // namespace

namespace {

// A film seen through its alias keeps the user's own name once converted.
TEST_F(ZmConv, AFilmWithALongNameKeepsIt) {
  const zmw::AnimationV2 a = film(1, 1);
  m.write_file("anim/My Long Film.zm", zmw::write_v2(a));
  m.write_file("anim/My Long Film 2.zm", zmw::write_v2(a));
  EXPECT_EQ(zm_conv({"ANIM\\"}), BATCH_OK);
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(m.host_path("anim")))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"My Long Film 2.zm", "My Long Film.zm"}));
  EXPECT_EQ(m.read_file("anim/My Long Film.zm"), expected_v3(a));
  EXPECT_EQ(m.read_file("anim/My Long Film 2.zm"), expected_v3(a));
}

}  // namespace

namespace {

std::vector<std::string> host_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Names that differ only in case are two films: each is converted under its
// own host name, as the user wrote it, and neither is lost or hidden.
TEST_F(ZmConv, EveryFilmKeepsItsHostNameExactly) {
  const zmw::AnimationV2 lower = film(0, 1), upper = film(1, 1), other = film(2, 1);
  m.write_file("film.zm", zmw::write_v2(lower));
  m.write_file("FILM.ZM", zmw::write_v2(upper));
  m.write_file("Other.Zm", zmw::write_v2(other));
  EXPECT_EQ(zm_conv(), BATCH_OK);
  EXPECT_EQ(host_names(m.root()), (std::vector<std::string>{"FILM.ZM", "Other.Zm", "film.zm"}));
  EXPECT_EQ(m.read_file("film.zm"), expected_v3(lower));
  EXPECT_EQ(m.read_file("FILM.ZM"), expected_v3(upper));
  EXPECT_EQ(m.read_file("Other.Zm"), expected_v3(other));
}

TEST_F(ZmConv, AConvertedFilmKeepsItsPermissions) {
  for (fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    m.write_file("FILM.ZM", zmw::write_v2(film(0, 1)));
    fs::permissions(m.host_path("FILM.ZM"), mode);
    ASSERT_EQ(zm_conv({"FILM"}), BATCH_OK);
    EXPECT_EQ(m.read_file("FILM.ZM"), expected_v3(film(0, 1)));
    EXPECT_EQ(fs::status(m.host_path("FILM.ZM")).permissions(), mode);
  }
}

}  // namespace

namespace {

// Each film of a batch is put back under its own name as the batch goes:
// none is found again and converted twice.
TEST_F(ZmConv, ABatchConvertsEachFilmOfItsFolderOnce) {
  const zmw::AnimationV2 a = film(0, 1);
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, i % 2 ? "F%02d.ZM" : "f%02d.zm", i);
    m.write_file(name, zmw::write_v2(a));
    std::snprintf(name, sizeof name, "F%02d.ZM", i);
    expected += "FILE :" + std::string(13 - std::strlen(name), ' ') + name + " >\n";
  }
  EXPECT_EQ(zm_conv({"*.ZM"}, StandardOutput::FILE), BATCH_OK);
  EXPECT_EQ(output(), expected);
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, i % 2 ? "F%02d.ZM" : "f%02d.zm", i);
    EXPECT_EQ(m.read_file(name), expected_v3(a)) << name;
  }
}

}  // namespace
