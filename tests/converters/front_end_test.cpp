// The batch both converters share: title window, list lines and their
// scrolling, the messages of an empty search, hidden mode, plain lines on
// redirected output, and the exit status.
#include "converters/front_end.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/devices/vga.h"
#include "platform/machine/heap.h"
#include "tests/converters/converter_fixture.h"

namespace {

namespace fs = std::filesystem;

// Bit 5 of the VGA cursor start register switches the cursor off.
constexpr uint8_t CURSOR_HIDDEN_BIT = 0x20;

// A small valid animation: one screen of a single colour and one frame that shows it. Version 2
// counts screens from 0.
std::string v2_file(uint8_t fill) {
  zmw::AnimationV2 a;
  a.screens.push_back(zmw::Bytes(64000, fill));
  a.frames = {0};
  return zmw::write_v2(a);
}

// The same in version 1, which counts pictures from 1, so the only frame holds 1 and not 0.
std::string v1_file() {
  zmw::AnimationV1 a;
  a.screens.push_back(zmw::Bytes(64000, 1));
  a.frames = {1};
  return zmw::write_v1(a);
}

// Fills a text up to a whole screen row, to compare with row(). The text must not pass 80
// characters, or the unsigned subtraction wraps round to a huge length.
std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

class FrontEnd : public ConverterTest {};

// Checks the window cell by cell: its body is columns 7 to 73 of rows 2 to 4, and its shadow lies
// one column to the right and one row below.
TEST_F(FrontEnd, TheTitleWindowOfEachProgram) {
  struct Case {
    bool zm_conv;
    const char* title;
  } cases[] = {{true, "ZM-CONVERTER 2 to 3"}, {false, "ZM-CONVERTER 2.1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    c.zm_conv ? zm_conv() : zmconv12();
    EXPECT_EQ(row(3).substr(8, std::string(c.title).size()), c.title);
    for (int x = 1; x <= 80; ++x) {
      SCOPED_TRACE(x);
      EXPECT_EQ(attribute(x, 1), 0x10);
      for (int y = 2; y <= 4; ++y) {
        const uint8_t expected = x >= 7 && x <= 73 ? 0x70 : x == 74 ? 0x18 : 0x10;
        EXPECT_EQ(attribute(x, y), expected) << y;
      }
      EXPECT_EQ(attribute(x, 5), x >= 8 && x <= 74 ? 0x18 : 0x10);
      // attribute() counts columns from 1 but the string from row() counts from 0, hence x - 1. In
      // the DOS character set DF is the upper half block, DC the lower half and DB the full cell,
      // which together give a shadow that starts half a row below the window's top.
      EXPECT_EQ(row(5)[x - 1], x >= 8 && x <= 74 ? '\xDF' : ' ');
    }
    EXPECT_EQ(row(2)[73], '\xDC');
    EXPECT_EQ(row(3)[73], '\xDB');
    EXPECT_EQ(row(4)[73], '\xDB');
    EXPECT_EQ(vga_state().cursor_row, 22);  // row 23
    EXPECT_EQ(vga_state().cursor_column, 0);
    EXPECT_EQ(vga_state().cursor_start & CURSOR_HIDDEN_BIT, 0) << "the cursor comes back";
  }
}

TEST_F(FrontEnd, AnEmptySearchSaysWhichOnRowSeven) {
  fs::create_directory(m.host_path("EMPTY"));
  // The content is a valid version 2 film, so only its extension can keep it out of the search.
  m.write_file("FILM.DAT", v2_file(1));
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "Nessun file ZM nella directory corrente."},
      {{"NOFILM"}, "Files specificati non trovati."},
      {{"FILM.DAT"}, "Files specificati non trovati."},  // searched as FILM.ZM
      {{"EMPTY\\"}, "Files specificati non trovati."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(zm_conv(c.args), BATCH_OK);
    EXPECT_EQ(row(7), padded(c.message));
    EXPECT_EQ(zmconv12(c.args), BATCH_OK);
    EXPECT_EQ(row(7), padded(c.message));
  }
}

// The list has 14 lines, rows 7 to 20, so 16 files scroll it twice and row r ends up with file r -
// 4: row 7 shows F03 and row 20 shows F16.
TEST_F(FrontEnd, TheFifteenthFileScrollsTheListUp) {
  for (int i = 1; i <= 16; ++i) {
    const std::string name = (i < 10 ? "F0" : "F") + std::to_string(i) + ".ZM";
    // The last file is version 1, which zm_conv answers with a fixed message, so the whole of row
    // 20 can be compared below.
    m.write_file(name, i == 16 ? v1_file() : v2_file(static_cast<uint8_t>(i)));
  }
  zm_conv();
  // Files 1 and 2 left at row 7; 3 to 16 fill rows 7 to 20.
  for (int r = 7; r <= 20; ++r) {
    const int file = r - 4;
    const std::string expected =
        std::string("FILE :       F") + (file < 10 ? "0" : "") + std::to_string(file) + ".ZM >  ";
    // The first 23 characters end with the two spaces after the '>'; what follows them is not
    // compared here. Names are set flush right, ending at column 19 whatever their length.
    EXPECT_EQ(row(r).substr(0, 23), expected) << r;
  }
  EXPECT_EQ(row(20), padded("FILE :       F16.ZM >  Utilizzare prima ZM-CONV"));
  // The row under the list must stay blank, which shows that scrolling leaves nothing behind
  // there.
  EXPECT_EQ(row(21), padded(""));
}

TEST_F(FrontEnd, HiddenModeInAnyCaseShowsNothingAndStillConverts) {
  for (const char* word : {"HIDDEN", "hidden", "HiDdEn"}) {
    SCOPED_TRACE(word);
    // Written anew for each word, since the run before turned the file into version 3 in place.
    m.write_file("FILM.ZM", v2_file(3));
    // Rows 1 and 7 are where a visible run leaves its background and its first list line.
    const std::string before = row(1) + row(7);
    EXPECT_EQ(zm_conv({"FILM.ZM", word}, StandardOutput::FILE), BATCH_OK);
    // The first byte of a film is its version number, so 3 proves that the conversion took place.
    EXPECT_EQ(m.read_file("FILM.ZM")[0], 3);
    EXPECT_EQ(row(1) + row(7), before) << "nothing drawn";
    EXPECT_EQ(output(), "");
    EXPECT_NE(vga_state().cursor_start & CURSOR_HIDDEN_BIT, 0) << "the cursor stays hidden";
  }
}

// One word too long, one too short, one empty and one with a wrong character: each must leave the
// list line visible on row 7.
TEST_F(FrontEnd, OnlyTheWordHiddenHidesTheRun) {
  for (const char* word : {"HIDDENX", "HIDE", "", "H1DDEN"}) {
    SCOPED_TRACE(word);
    m.write_file("FILM.ZM", v2_file(3));
    zm_conv({"FILM.ZM", word});
    EXPECT_EQ(row(7).substr(0, 21), "FILE :      FILM.ZM >");
  }
  m.write_file("FILM.ZM", v2_file(3));
  zm_conv({"FILM.ZM"});
  EXPECT_EQ(row(7).substr(0, 21), "FILE :      FILM.ZM >");
}

TEST_F(FrontEnd, RedirectedOutputGetsOnePlainLineAFile) {
  m.write_file("A.ZM", v2_file(1));
  m.write_file("B.ZM", v1_file());
  // One byte is enough, since a file that starts with version 3 is reported as converted already.
  m.write_file("C.ZM", "\x03");
  EXPECT_EQ(zm_conv({}, StandardOutput::FILE), BATCH_OK);
  EXPECT_EQ(output(),
            "FILE :         A.ZM >\n"
            "FILE :         B.ZM >  Utilizzare prima ZM-CONV\n"
            "FILE :         C.ZM >  File gia' convertito\n");
  // With the three films gone the search of the second program comes up empty, and its message
  // must go to the file as a plain line too.
  fs::remove(m.host_path("A.ZM"));
  fs::remove(m.host_path("B.ZM"));
  fs::remove(m.host_path("C.ZM"));
  EXPECT_EQ(zmconv12({}, StandardOutput::FILE), BATCH_OK);
  EXPECT_EQ(output(), "Nessun file ZM nella directory corrente.\n");
}

TEST_F(FrontEnd, NoEscapeOrDotReachesRedirectedOutput) {
  m.write_file("A.ZM", v1_file());
  EXPECT_EQ(zmconv12({}, StandardOutput::FILE), BATCH_OK);
  // The comparison covers the whole output, so a single extra character after the '>' fails it.
  EXPECT_EQ(output(), "FILE :         A.ZM >\n");
}

// A file that needs no work, or the other converter first, does not count as failed; only an
// unknown version or a source that breaks off does. The cut film keeps its version byte, so it is
// not refused as unknown.
TEST_F(FrontEnd, TheExitStatusTellsWhetherAFileFailed) {
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  } cases[] = {
      {"converted", v2_file(1), BATCH_OK},
      {"already version 3", "\x03", BATCH_OK},
      {"version 1", v1_file(), BATCH_OK},
      {"unknown version", "\x05", BATCH_SOME_FAILED},
      {"short source", v2_file(1).substr(0, 900), BATCH_SOME_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.write_file("FILM.ZM", c.bytes);
    EXPECT_EQ(zm_conv({"FILM.ZM"}), c.status);
  }
}

TEST_F(FrontEnd, WithoutItsScreenBufferZmConvStopsBeforeAnyFile) {
  m.write_file("FILM.ZM", v2_file(1));
  // This leaves 60000 of the largest block, too little for the 64000 bytes of a screen.
  ASSERT_FALSE(heap_alloc(heap_largest_block() - 60000).is_null());
  EXPECT_EQ(zm_conv({}, StandardOutput::FILE), BATCH_NO_SCREEN_BUFFER);
  EXPECT_EQ(output(), "Memoria non sufficiente\n");
  // At the cursor, which the mode set of the title window put home.
  EXPECT_EQ(row(1).substr(0, 23), "Memoria non sufficiente");
  // The film must still be the same byte for byte, as the status alone would not show that it was
  // left untouched.
  EXPECT_EQ(m.read_file("FILM.ZM"), v2_file(1));
  // Hidden, it says nothing either.
  EXPECT_EQ(zm_conv({"FILM.ZM", "HIDDEN"}, StandardOutput::FILE), BATCH_NO_SCREEN_BUFFER);
  EXPECT_EQ(output(), "");
}

// A path that passes 79 characters (or whose temporary name would) is not
// read; the files after it still are.
TEST_F(FrontEnd, TooLongAPathFailsOnlyItsFile) {
  // The drive takes 3 characters and each of the six folders 8 and a backslash: 3 + 6 * 9 = 57.
  const std::string folder = "C:\\" + std::string(8, 'A') + "\\" + std::string(8, 'B') + "\\" +
                             std::string(8, 'C') + "\\" + std::string(8, 'E') + "\\" +
                             std::string(8, 'F') + "\\" + std::string(8, 'G') + "\\";  // 57
  // On the host the path is relative to the machine's own folder, so the drive goes and the
  // slashes turn.
  std::string host_folder = folder.substr(3);
  for (char& c : host_folder)
    if (c == '\\') c = '/';
  m.write_file(host_folder + "ABCDEFGH.ZM", v2_file(1));  // 57 + 11 = 68
  m.write_file(host_folder + "X.ZM", v2_file(1));
  // 68 characters: the file converts.
  EXPECT_EQ(zm_conv({folder}), BATCH_OK);
  EXPECT_EQ(m.read_file(host_folder + "ABCDEFGH.ZM")[0], 3);

  // An argument past the limit is not searched at all.
  const std::string too_long = folder + std::string(30, 'Z');
  // Back to version 2, because the run above converted it; otherwise the last check could not tell
  // an untouched film from a converted one.
  m.write_file(host_folder + "ABCDEFGH.ZM", v2_file(1));
  // The argument has 57 + 30 = 87 characters, past the limit of 79, and is reported as a file that
  // cannot be read.
  EXPECT_EQ(zm_conv({too_long}), BATCH_SOME_FAILED);
  EXPECT_NE(row(7).find("Impossibile lettura file"), std::string::npos) << row(7);
  EXPECT_EQ(m.read_file(host_folder + "ABCDEFGH.ZM"), v2_file(1));
}

}  // namespace
