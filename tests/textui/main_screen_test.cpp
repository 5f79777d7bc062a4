/*
 * Calls the drawing routines of the main screen on a test machine and reads text memory back cell
 * by cell, along with the DAC, the speaker and the clock where they matter. Several tests first
 * fill an area with a marker character, so that both missed cells and writes outside a field show
 * up. What is visible only while a routine is busy is caught by take_snapshot, a clock event that
 * has to be scheduled before the blocking call. The inputs are globals such as timing, animation,
 * language and shell, set just before drawing.
 */
#include "viewer/textui/main_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/textscreen/text_screen.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/pit.h"
#include "platform/devices/speaker.h"
#include "platform/devices/vga.h"
#include "platform/machine/clock.h"
#include "platform/machine/memory.h"
#include "platform/xms/xms.h"
#include "tests/support/test_machine.h"
#include "viewer/anim/extended_memory.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/timing.h"
#include "viewer/shell/shell_state.h"
#include "viewer/textui/keyboard.h"
#include "viewer/textui/messages.h"

namespace {

// Byte offset of the character of a 1-based cell; its attribute is the next byte. Cell (80, 25)
// gives 24 * 160 + 158 = 3998, the last character of the page.
uint16_t cell(int x, int y) { return static_cast<uint16_t>((y - 1) * 160 + (x - 1) * 2); }
uint8_t char_at(int x, int y) { return mem_read8(FarPtr{TEXT_SEGMENT, cell(x, y)}); }
uint8_t attr_at(int x, int y) {
  return mem_read8(FarPtr{TEXT_SEGMENT, static_cast<uint16_t>(cell(x, y) + 1)});
}
std::string text_at(int x, int y, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>(char_at(x + i, y));
  return s;
}
std::string page() {
  std::string bytes(4000, '\0');
  mem_copy_out(bytes.data(), FarPtr{TEXT_SEGMENT, 0}, 4000);
  return bytes;
}

class MainScreen : public ::testing::Test {
 protected:
  TestMachine machine;
};

TEST_F(MainScreen, DrawsTheFrameAndFadesThePaletteIn) {
  // 70 frames a second is the nominal rate of text mode. The 24 palette steps take about 24
  // frames, and the limits of 23 and 25 leave room for a wait that starts in the middle of a
  // frame.
  const double frame_ns = static_cast<double>(NS_PER_S) / 70.0;
  const Nanos start = clock_now();
  draw_main_screen();
  const double frames = static_cast<double>(clock_now() - start) / frame_ns;

  // One black palette, then the 23 steps of the fade in.
  EXPECT_GT(frames, 23.0);
  EXPECT_LT(frames, 25.0);
  const DacColour background = vga_state().dac[1];
  EXPECT_EQ(background.g, text_palette.colour[1].green);
  EXPECT_EQ(background.b, text_palette.colour[1].blue);
  EXPECT_EQ(vga_state().overscan, 1);

  EXPECT_EQ(attr_at(1, 25), 0x17);
  EXPECT_EQ(char_at(1, 25), ' ');
  // 0x77 has the same foreground and background colour, so characters in these cells cannot be
  // seen.
  for (int x = 8; x <= 38; ++x) EXPECT_EQ(attr_at(x, 1), 0x77) << x;
  EXPECT_EQ(attr_at(39, 1), 0x70);
  EXPECT_EQ(text_at(10, 2, static_cast<int>(std::strlen(TITLE_LINE))), TITLE_LINE);

  EXPECT_EQ(char_at(6, 5), 0xDA);
  EXPECT_EQ(char_at(74, 16), 0xD9);
  // The box runs from column 6 to 74 and is divided every 17 columns, at 23, 40 and 57. The line
  // characters must join: a tee down on the top edge, a tee up on the bottom edge and plain
  // verticals between.
  for (int x : {23, 40, 57}) {
    EXPECT_EQ(char_at(x, 5), 0xC2) << x;
    EXPECT_EQ(char_at(x, 16), 0xC1) << x;
    EXPECT_EQ(char_at(x, 6), 0xB3) << x;
    EXPECT_EQ(char_at(x, 15), 0xB3) << x;
  }
  EXPECT_EQ(attr_at(30, 10), 0x70);

  EXPECT_EQ(text_at(4, 20, 9), "SPEED    ");
  EXPECT_EQ(text_at(20, 20, 11), "FREE MEMORY");
  EXPECT_EQ(text_at(38, 20, 5), "SOUND");
  EXPECT_EQ(text_at(6, 23, 20), " Current Directory :");
  EXPECT_EQ(text_at(38, 21, 13), "   SPEAKER   ");
  EXPECT_EQ(text_at(62, 21, 8), "F1  Help");

  // Status fields and their shadows.
  const int fields[][2] = {{4, 15}, {20, 33}, {38, 50}, {55, 76}};
  for (const auto& f : fields) {
    for (int x = f[0]; x <= f[1]; ++x) EXPECT_EQ(attr_at(x, 21), 0x27) << x;
    // The shadow lies half a row down and one column right: a lower half block beside the field,
    // upper half blocks in the row below.
    EXPECT_EQ(char_at(f[1] + 1, 21), 0xDC) << f[0];
    EXPECT_EQ(attr_at(f[1] + 1, 21), 0x15) << f[0];
    EXPECT_EQ(char_at(f[0] + 1, 22), 0xDF) << f[0];
  }
  EXPECT_EQ(attr_at(4, 23), 0x70);
  EXPECT_EQ(attr_at(76, 24), 0x70);
}

// Index 0 is the full bar of twelve blocks and each step up takes one away, so index 8 leaves 4
// and index 12 none.
TEST_F(MainScreen, SpeedBarShowsThirteenSteps) {
  const struct {
    uint8_t index;
    int blocks;
  } cases[] = {{0, 12}, {8, 4}, {12, 0}, {11, 1}};
  for (const auto& c : cases) {
    // Question marks on the whole row show that the bar blanks its unused part but stays within
    // columns 4 to 15.
    fill_rect(1, 21, 80, 21, '?', PLANE_CHARACTERS);
    timing.speed_index = c.index;
    draw_speed_bar();
    for (int x = 4; x <= 15; ++x) {
      EXPECT_EQ(char_at(x, 21), x < 4 + c.blocks ? 0xDB : ' ') << int{c.index} << " col " << x;
    }
    EXPECT_EQ(char_at(3, 21), '?');
    EXPECT_EQ(char_at(16, 21), '?');
  }
}

TEST_F(MainScreen, HelpHintIsCentredOnColumn66) {
  // The start column is 66 less half the length: 66 - 4 = 62 for 8 characters, 66 - 7 = 59 for 14.
  const struct {
    Language lang;
    int column;
    const char* text;
  } cases[] = {{LANGUAGE_ENGLISH, 62, "F1  Help"}, {LANGUAGE_ITALIAN, 59, "F1  Istruzioni"}};
  for (const auto& c : cases) {
    // The marks stand in for an older message; clearing and then showing the hint must leave none
    // of them around the text.
    fill_rect(55, 21, 76, 21, '?', PLANE_CHARACTERS);
    language = c.lang;
    clear_message();
    show_help_hint();
    const int length = static_cast<int>(std::strlen(c.text));
    EXPECT_EQ(text_at(c.column, 21, length), c.text);
    EXPECT_EQ(text_at(55, 21, c.column - 55), std::string(static_cast<size_t>(c.column - 55), ' '));
    EXPECT_EQ(char_at(c.column + length, 21), ' ');
  }
}

TEST_F(MainScreen, MessagesReplaceTheWholeMessageArea) {
  fill_rect(54, 21, 77, 21, '?', PLANE_CHARACTERS);
  language = LANGUAGE_ITALIAN;
  show_message(status_message(language, 3));  // 22 characters fill it exactly
  EXPECT_EQ(text_at(55, 21, 22), "MEMORIA  INSUFFICIENTE");
  EXPECT_EQ(char_at(54, 21), '?');
  EXPECT_EQ(char_at(77, 21), '?');
  show_message("ABORTED!");
  // Eight characters in a field of 22 leave 14 blanks, seven on each side, and these also wipe out
  // the longer message before it.
  EXPECT_EQ(text_at(55, 21, 22), "       ABORTED!       ");
}

TEST(MainScreenMemory, FreeMemoryIsRightAlignedInEightPlaces) {
  // Extended memory counts only when the viewer found its driver.
  const struct {
    uint32_t heap_kb;
    TestXms xms;
    const char* field;
  } cases[] = {
      {600, NO_XMS, "  614400 Bytes"},
      {1, NO_XMS, "    1024 Bytes"},
      {600, TestXms{true, 1024}, " 1662976 Bytes"},
      {600, TestXms{true, 1064}, " 1703936 Bytes"},
      {600, TestXms{true, 0}, "  614400 Bytes"},
      {608, TestXms{true, XMS_MAX_KB}, "67730432 Bytes"},
  };
  for (const auto& c : cases) {
    TestMachine machine(c.heap_kb, c.xms);
    // Detection asks the machine just built, so it has to follow the constructor and be repeated
    // for each case.
    animation.xms_present = xms_detect();
    fill_rect(1, 21, 80, 21, '?', PLANE_CHARACTERS);
    draw_free_memory();
    EXPECT_EQ(text_at(20, 21, 14), c.field);
    EXPECT_EQ(char_at(34, 21), '?');
  }
}

TEST_F(MainScreen, FileInformationEndsAtColumn76) {
  const std::string forty(40, 'T');
  const struct {
    uint8_t version;
    std::string title, author;
    int title_column;
    std::string shown_title, row19;
  } cases[] = {
      {3, forty, "AUTHOR", 37, forty, "(c) AUTHOR"},
      {2, "SHORT", "A", 72, "SHORT", "(c) A"},
      {1, "FIRST\nSECOND", "", 72, "FIRST", ""},
  };
  for (const auto& c : cases) {
    fill_rect(1, 17, 80, 20, 'x', PLANE_CHARACTERS);
    animation.header.version = c.version;
    // Without clearing, the tail of the 40-character title would still follow the shorter ones.
    std::memset(animation.header.title, 0, sizeof animation.header.title);
    std::memset(animation.header.author, 0, sizeof animation.header.author);
    std::memcpy(animation.header.title, c.title.data(), c.title.size());
    std::memcpy(animation.header.author, c.author.data(), c.author.size());
    draw_file_info();

    const int length = static_cast<int>(c.shown_title.size());
    EXPECT_EQ(text_at(c.title_column, 18, length), c.shown_title);
    EXPECT_EQ(text_at(1, 18, c.title_column - 1), std::string(c.title_column - 1u, ' '));
    // For an empty row 19 this gives 77, so the check for blanks below covers columns 1 to 76.
    const int row19_start = 77 - static_cast<int>(c.row19.size());
    EXPECT_EQ(text_at(row19_start, 19, static_cast<int>(c.row19.size())), c.row19);
    EXPECT_EQ(text_at(1, 19, row19_start - 1), std::string(row19_start - 1u, ' '));
    EXPECT_EQ(text_at(77, 18, 4), "    ");
    EXPECT_EQ(char_at(1, 17), 'x');
    EXPECT_EQ(char_at(1, 20), 'x');
  }
}

// What a scheduled moment saw while the program was busy.
struct Snapshot {
  std::string message;
  uint8_t speaker = 0;
  bool taken = false;
  bool push_key = false;
  std::string screen;
};
// Runs from the clock while the routine under test is waiting. The key goes in last, after the
// screen has been copied, because it ends that wait.
void take_snapshot(void* context, Nanos) {
  auto* s = static_cast<Snapshot*>(context);
  s->message = text_at(55, 21, 22);
  s->speaker = speaker_port_value();
  s->screen = page();
  s->taken = true;
  if (s->push_key) keyboard_push(0x1E, 'a');
}

TEST_F(MainScreen, ReportStatusBeepsAndLeavesTheKeyForTheBrowser) {
  draw_main_screen();
  shell.pending_status = LOAD_NO_MEMORY;
  // The status report must not swallow this key; it is read back at the end of the test.
  keyboard_push(0x01, 27);  // Esc, typed early
  Snapshot during;
  // 10 ms falls inside the beep, which lasts about 50 ms, so message and sound are both still
  // there.
  clock_schedule(clock_now() + 10 * NS_PER_MS, take_snapshot, &during);
  const Nanos start = clock_now();
  report_status(LOAD_NO_MEMORY);

  ASSERT_TRUE(during.taken);
  EXPECT_EQ(during.message, " MORE MEMORY REQUIRED ");
  // Bits 0 and 1 open the timer gate and the speaker output; both are needed for a tone and both
  // must be off afterwards.
  EXPECT_EQ(during.speaker & 3, 3);
  // Timer channel 2 divides its 1193180 Hz clock, so 800 Hz needs a divisor of 1491.
  EXPECT_EQ(pit_divisor(2), 1193180u / 800u);
  EXPECT_EQ(speaker_port_value() & 3, 0);
  EXPECT_GE(clock_now() - start, 50 * NS_PER_MS * 9 / 10);

  EXPECT_EQ(text_at(55, 21, 22), "       F1  Help       ");
  EXPECT_EQ(shell.pending_status, LOAD_OK);
  ASSERT_TRUE(key_waiting());
  EXPECT_EQ(read_key(), KEY_ESC);
}

TEST_F(MainScreen, HelpScreenWaitsForAKeyThenRestoresTheScreen) {
  draw_main_screen();
  language = LANGUAGE_ITALIAN;
  const std::string before = page();
  // Nothing is in the buffer when the help screen begins to wait, so the machine has to believe
  // that a key may still come.
  keyboard_set_exhausted_query([] { return false; });  // the key comes from the snapshot
  Snapshot during;
  during.push_key = true;
  clock_schedule(clock_now() + 5 * NS_PER_MS, take_snapshot, &during);
  help_screen();

  ASSERT_TRUE(during.taken);
  EXPECT_EQ(page(), before);
  EXPECT_FALSE(key_waiting());  // the key was consumed

  const std::string& s = during.screen;
  // Two bytes a cell, so n cells are 2 * n bytes; chars then steps over the attributes.
  auto shown = [&](int x, int y, size_t n) { return s.substr(cell(x, y), 2 * n); };
  auto chars = [&](int x, int y, size_t n) {
    std::string t;
    const std::string cells = shown(x, y, n);
    for (size_t i = 0; i < cells.size(); i += 2) t += cells[i];
    return t;
  };
  EXPECT_EQ(chars(10, 6, 14), "F1  Istruzioni");
  EXPECT_EQ(chars(10, 20, 10), "ESC Uscita");
  EXPECT_EQ(chars(59, 21, 14), "PREMI UN TASTO");
  // Key names take the four columns from 10 in the highlight colour, and the descriptions from
  // column 14 have the normal one.
  EXPECT_EQ(static_cast<uint8_t>(s[cell(10, 6) + 1]), 0x1E);
  EXPECT_EQ(static_cast<uint8_t>(s[cell(12, 21) + 1]), 0x1E);
  EXPECT_EQ(static_cast<uint8_t>(s[cell(14, 6) + 1]), 0x17);
  EXPECT_EQ(static_cast<uint8_t>(s[cell(80, 5) + 1]), 0x17);
  EXPECT_EQ(chars(10, 2, std::strlen(TITLE_LINE)), TITLE_LINE);  // title window stays
  EXPECT_EQ(static_cast<uint8_t>(s[cell(60, 21) + 1]), 0x27);    // message area stays
}

}  // namespace
