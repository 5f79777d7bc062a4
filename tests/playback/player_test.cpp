/*
 * Plays short animation lists on the emulated machine and checks the result code, the pictures
 * drawn, the pixels left on the screen and the machine time used. A test builds numbered pictures
 * and a list of 16-bit words, installs both and calls play_animation, which returns only when
 * playback is over, so keys and probes have to be queued beforehand. Picture n is filled with
 * colour n + 1, which lets one pixel tell which picture was drawn there. Key times given to
 * press_at are absolute machine time, not offsets from the start of playback.
 */
#include "viewer/playback/player.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/format/animation_format.h"
#include "common/textscreen/screen_font.h"
#include "platform/bios/video_bios.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/vga.h"
#include "platform/dos/dos.h"
#include "platform/machine/memory.h"
#include "tests/playback/playback_fixture.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/drawing.h"
#include "viewer/playback/timing.h"
#include "viewer/shell/shell_state.h"

namespace {

using Frames = std::vector<uint16_t>;

// Tests that go through a table call SetUp and TearDown themselves for each row, on top of the
// calls gtest makes around the test body. Both must therefore stand being run twice in a row.
class PlayerTest : public PlaybackTest {
 protected:
  // Blocks until playback ends. A list without an end command wraps round, so the caller must have
  // queued something that stops it.
  PlayResult play(int pictures, Frames frames) {
    install(numbered_pictures(pictures, std::move(frames)));
    return play_animation();
  }
  static bool screen_blank_outside_centre() {
    // Centred 8 x 8 pictures cover 156..163, 96..103.
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        bool centre = x >= 156 && x < 164 && y >= 96 && y < 104;
        if (!centre && pixel(x, y) != 0) return false;
      }
    }
    return true;
  }
  // Cell (column, row), 1-based, holds the glyph of c in colour, the rest 0.
  static bool cell_shows(int column, int row, char c, uint8_t colour) {
    // Fourteen bytes make a glyph, one for each line, with bit 7 as the leftmost pixel. Cell (36,
    // 3) covers x 280..287 and y 28..41. With colour 0 the lit and unlit bits both expect 0, so
    // any character then tests for an empty cell.
    const uint8_t* glyph = SCREEN_FONT[static_cast<uint8_t>(c)];
    for (int r = 0; r < 14; ++r) {
      for (int bit = 0; bit < 8; ++bit) {
        bool on = (glyph[r] >> (7 - bit)) & 1;
        if (pixel(8 * (column - 1) + bit, 14 * (row - 1) + r) != (on ? colour : 0)) return false;
      }
    }
    return true;
  }
};

struct EndingKey {
  KeyCode key;
  PlayResult result;
};

// The list has no end command, so only the key can stop it. Enter and Space give PLAY_ENDED, while
// Esc gives a result of its own.
TEST_F(PlayerTest, ListWrapsRoundUntilAKeyEndsIt) {
  const EndingKey keys[] = {
      {KEY_ENTER, PLAY_ENDED}, {KEY_SPACE, PLAY_ENDED}, {KEY_ESC, PLAY_ESCAPED}};
  for (const auto& k : keys) {
    SetUp();
    // 100 ms before each picture: the key at 650 ms is read after the 7th.
    press_at(650 * NS_PER_MS, k.key);
    EXPECT_EQ(play(3, {0, 1, 2}), k.result);
    // Pictures come at 100, 200 and so on up to 700 ms. The key arrives during the wait for the
    // seventh, which is still drawn: two full rounds and then picture 0.
    EXPECT_EQ(drawn(), (Frames{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(pixel(160, 100), 1) << "picture 0 is on the screen";
    TearDown();
  }
}

// The wait comes before each picture, so even the first one is not shown at
// once; a number with no picture behind it adds no wait.
TEST_F(PlayerTest, EachPictureWaitsItsSpeedValueFirst) {
  // Only pictures 0 and 1 exist, so the 2 between them is the number without a picture. If it cost
  // a wait, picture 1 would come at 300 ms and not at 200.
  install(numbered_pictures(2, {0, 2, 1, CMD_END}));
  const Nanos start = clock_now();
  EXPECT_EQ(play_animation(), PLAY_ENDED);
  EXPECT_EQ(drawn(), (Frames{0, 1}));
  // The local name already hides the method inside its own initializer, so this-> is needed to
  // reach it.
  const std::vector<Nanos> draw_times = this->draw_times();
  ASSERT_EQ(draw_times.size(), 2u);
  EXPECT_GE(draw_times[0] - start, 100 * NS_PER_MS);
  EXPECT_LT(draw_times[0] - start, 101 * NS_PER_MS);
  EXPECT_GE(draw_times[1] - start, 200 * NS_PER_MS);
  EXPECT_LT(draw_times[1] - start, 201 * NS_PER_MS);
  EXPECT_LT(clock_now() - draw_times[1], NS_PER_MS) << "no wait after the last picture";
}

TEST_F(PlayerTest, RepeatedSectionPlaysCountPlusOneTimes) {
  // The operand 2 counts the jumps back, not the passes: one first pass and two repeats draw
  // picture 5 three times.
  EXPECT_EQ(play(6, {CMD_LOOP_START, 2, 5, CMD_LOOP_END, CMD_END}), PLAY_ENDED);
  EXPECT_EQ(drawn(), (Frames{5, 5, 5}));
}

// One repeat is remembered at a time. Picture 0 is drawn, the inner start overwrites the outer
// count, picture 1 is drawn twice, and the last loop end finds nothing left to repeat. With nested
// counts picture 0 would come back.
TEST_F(PlayerTest, InnerRepeatReplacesTheOuterOne) {
  Frames f{CMD_LOOP_START, 5, 0, CMD_LOOP_START, 1, 1, CMD_LOOP_END, CMD_LOOP_END, CMD_END};
  EXPECT_EQ(play(2, f), PLAY_ENDED);
  EXPECT_EQ(drawn(), (Frames{0, 1, 1}));
}

TEST_F(PlayerTest, LoopEndWithoutStartDoesNothing) {
  EXPECT_EQ(play(1, {CMD_LOOP_END, 0, CMD_END}), PLAY_ENDED);
  EXPECT_EQ(drawn(), (Frames{0}));
}

// Thrown from the picture hook to leave a playback that neither a command nor a key can end.
struct Escape {};

TEST_F(PlayerTest, KeysOffDropsEveryKey) {
  install(numbered_pictures(1, {CMD_KEYS_OFF, 0}));
  watch->on_picture = [this](const DrawnPicture&) {
    // The throw comes before the push, so the last Esc in the buffer belongs to an earlier picture
    // and the player has had a step in which to drop it.
    if (watch->pictures().size() == 10) throw Escape{};
    keyboard_push(0x01, 27);
  };
  EXPECT_THROW(play_animation(), Escape);
  EXPECT_FALSE(keyboard_has_key()) << "each Esc was read and dropped";
}

TEST_F(PlayerTest, KeysOnAgainActsOnKeys) {
  // The first Esc comes while keys are off, the second after they are on.
  press_at(50 * NS_PER_MS, KEY_ESC);
  press_at(150 * NS_PER_MS, KEY_ESC);
  // Picture 0 is drawn at 100 ms with keys off, which uses up the first Esc. The second arrives
  // during the wait before the picture at 200 ms and ends playback after it. Without it the list
  // would wrap round and switch keys off again.
  EXPECT_EQ(play(1, {CMD_KEYS_OFF, 0, CMD_KEYS_ON, 0}), PLAY_ESCAPED);
  EXPECT_EQ(drawn(), (Frames{0, 0}));
}

TEST_F(PlayerTest, WaitEndsEarlyOnAKey) {
  press_at(500 * NS_PER_MS, 'a');
  Nanos start = clock_now();
  // The operand is in hundredths of a second, so 300 asks for 3 s. The key ends that wait at about
  // 500 ms, and picture 0 still waits its own 100 ms, which gives the lower bound of 600.
  EXPECT_EQ(play(1, {CMD_WAIT, 300, 0, CMD_END}), PLAY_ENDED);
  Nanos took = clock_now() - start;
  EXPECT_EQ(drawn(), (Frames{0}));
  EXPECT_GE(took, 600 * NS_PER_MS);
  EXPECT_LT(took, 700 * NS_PER_MS) << "not the full 3 s";
}

TEST_F(PlayerTest, EscEndingAWaitEscapes) {
  press_at(500 * NS_PER_MS, KEY_ESC);
  Nanos start = clock_now();
  EXPECT_EQ(play(1, {CMD_WAIT, 300, 0, CMD_END}), PLAY_ESCAPED);
  // Esc leaves from within the wait, before the picture that follows it in the list.
  EXPECT_TRUE(drawn().empty());
  EXPECT_LT(clock_now() - start, 600 * NS_PER_MS);
}

// Unlike a timed wait, a wait for a key takes Esc as any other key. It ends at 200 ms and picture
// 0 follows 100 ms later.
TEST_F(PlayerTest, WaitForKeySwallowsEsc) {
  press_at(200 * NS_PER_MS, KEY_ESC);
  EXPECT_EQ(play(1, {CMD_WAIT_KEY, 0, CMD_END}), PLAY_ENDED);
  EXPECT_EQ(drawn(), (Frames{0}));
  EXPECT_GE(clock_now(), 300 * NS_PER_MS);
}

TEST_F(PlayerTest, TextColumnIsPulledInAndStaysPulledIn) {
  // Style operands are column, row and colour, with column and row counted from 0, whereas
  // cell_shows counts from 1: row 2 here is cell row 3.
  Frames f = list({{CMD_TEXT_STYLE, 38, 2, 15, CMD_TEXT},
                   words("HELLO"),
                   {0, CMD_TEXT},
                   words("AB"),
                   {0, CMD_END}});
  EXPECT_EQ(play(1, f), PLAY_ENDED);
  // 41 - 5 = 36: HELLO in cells 36..40 of row 3, then AB from 36 over it.
  EXPECT_TRUE(cell_shows(36, 3, 'A', 15));
  // AB would have fitted at the column first asked for. Finding it at 36 shows that the moved
  // column is kept in the style for later texts.
  EXPECT_TRUE(cell_shows(37, 3, 'B', 15));
  EXPECT_TRUE(cell_shows(38, 3, 'L', 15));
  EXPECT_TRUE(cell_shows(39, 3, 'L', 15));
  EXPECT_TRUE(cell_shows(40, 3, 'O', 15));
  EXPECT_TRUE(cell_shows(35, 3, ' ', 0));
}

TEST_F(PlayerTest, OverlongTextIsCutToOneLine) {
  // The text has 44 characters: 26 capitals, 10 digits and 8 small letters. The fortieth is the
  // fourth small letter, d, and the last four are dropped.
  Frames f = list({{CMD_TEXT_STYLE, 0, 0, 3, CMD_TEXT},
                   words("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefgh"),
                   {0, CMD_END}});
  EXPECT_EQ(play(1, f), PLAY_ENDED);
  EXPECT_TRUE(cell_shows(1, 1, 'A', 3));
  EXPECT_TRUE(cell_shows(40, 1, 'd', 3));
  EXPECT_TRUE(cell_shows(1, 2, ' ', 0)) << "nothing wraps onto the next row";
}

TEST_F(PlayerTest, PositionLeavesCentringAndCentringComesBack) {
  EXPECT_EQ(
      play(2, {CMD_POSITION, static_cast<uint16_t>(-4), 10, 0, CMD_PLACE_CENTRED, 1, CMD_END}),
      PLAY_ENDED);
  // Picture 0 free at (-4, 10): its columns 4..7 at screen 0..3.
  EXPECT_EQ(pixel(0, 10), 1);
  // Four of the eight columns lie left of the screen and are clipped, so the picture ends at x 3.
  // The -4 travels as an unsigned word and has to be read back as signed.
  EXPECT_EQ(pixel(3, 17), 1);
  EXPECT_EQ(pixel(4, 10), 0);
  // Picture 1 centred again at (156, 96).
  EXPECT_EQ(pixel(156, 96), 2);
  EXPECT_EQ(pixel(163, 103), 2);
}

TEST_F(PlayerTest, MotionCommandsLeaveCentring) {
  EXPECT_EQ(play(1, {CMD_MOVE_RIGHT, CMD_MOVE_DOWN, 0, 0, CMD_STOP_HORIZONTAL, 0, CMD_END}),
            PLAY_ENDED);
  // Free from (0, 0): (1, 1), (2, 2), then only down to (2, 3).
  EXPECT_EQ(pixel(1, 1), 1);
  // Each picture moves one pixel before it is drawn, so nothing lands at (0, 0). Pixel (1, 1) is
  // still set because earlier pictures are not wiped; the last one covers 2..9 by 3..10.
  EXPECT_EQ(pixel(0, 0), 0);
  EXPECT_EQ(pixel(2, 3), 1);
  EXPECT_EQ(pixel(9, 10), 1);
  EXPECT_EQ(pixel(10, 10), 0);
}

TEST_F(PlayerTest, ChainNamesTheNextAnimation) {
  // The first 0 ends the name. The second would be picture 0 if play went on, so an empty drawn()
  // shows that the chain leaves at once.
  EXPECT_EQ(play(1, list({{CMD_CHAIN}, words("NEXT"), {0, 0}})), PLAY_CHAIN);
  EXPECT_STREQ(shell.current_file_name, "NEXT.ZM");
  EXPECT_TRUE(drawn().empty());
}

TEST_F(PlayerTest, ChainToAnythingButAPlainBaseNameEnds) {
  // The first name has twelve letters, one more than the longest accepted. The others hold a dot,
  // a colon or a slash, and a refused name must leave the old file name untouched.
  const char* names[] = {"ABCDEFGHIJKL", "..", "C:X", "A\\B", "A/B", "A.ZM"};
  for (const char* name : names) {
    SetUp();
    std::strcpy(shell.current_file_name, "OLD.ZM");
    EXPECT_EQ(play(1, list({{CMD_CHAIN}, words(name), {0, 0}})), PLAY_ENDED) << name;
    EXPECT_STREQ(shell.current_file_name, "OLD.ZM") << name;
    TearDown();
  }
}

// Eleven letters, the four bytes of the added extension with its ending zero: 15 bytes in the file
// name.
TEST_F(PlayerTest, ElevenCharacterChainFitsTheFileName) {
  EXPECT_EQ(play(1, list({{CMD_CHAIN}, words("ABCDEFGHIJK"), {0}})), PLAY_CHAIN);
  EXPECT_STREQ(shell.current_file_name, "ABCDEFGHIJK.ZM");
}

struct WaitingKeyCase {
  const char* name;
  Frames frames;
  KeyCode key;
  PlayResult result;
};

// The key is in the buffer before playback starts. The end and chain commands still look at it, so
// Esc overrides both results while Enter leaves an ordinary end as it is.
TEST_F(PlayerTest, KeyWaitingAtTheEndOfTheLastStepDecides) {
  const WaitingKeyCase cases[] = {
      {"end, Esc", {CMD_END}, KEY_ESC, PLAY_ESCAPED},
      {"end, Enter", {CMD_END}, KEY_ENTER, PLAY_ENDED},
      {"chain, Esc", list({{CMD_CHAIN}, words("NEXT"), {0}}), KEY_ESC, PLAY_ESCAPED},
  };
  for (const auto& c : cases) {
    SetUp();
    press(c.key);
    EXPECT_EQ(play(1, c.frames), c.result) << c.name;
    TearDown();
  }
}

TEST_F(PlayerTest, MissingPicturesAndUnlistedCodesCostNothing) {
  Nanos start = clock_now();
  EXPECT_EQ(
      play(1, {1, 0xFFDA, 0xFFDD, 0xFFDE, CMD_NOTHING, CMD_NOTHING_2, CMD_NOTHING_3, CMD_END}),
      PLAY_ENDED);
  EXPECT_TRUE(drawn().empty());
  EXPECT_LT(clock_now() - start, NS_PER_MS);
}

TEST_F(PlayerTest, OperandsAreNotTakenForPictures) {
  // Two pictures are installed so that an operand 1 mistaken for a picture number would draw
  // picture 1 and show up in drawn().
  Frames f{CMD_SKIP_FIVE,
           1,
           1,
           1,
           1,
           1,
           CMD_SOUND_LOOP,
           1,
           CMD_SOUND_ONCE,
           1,
           CMD_WAIT_SOUND,
           CMD_FILL_RECT,
           1,
           1,
           1,
           1,
           0x105,
           0,
           CMD_END_AFTER_SOUND};
  EXPECT_EQ(play(2, f), PLAY_ENDED);
  EXPECT_EQ(drawn(), (Frames{0}));
  EXPECT_EQ(pixel(1, 1), 5) << "low byte of the colour";
}

struct SpeedCommandCase {
  uint16_t command;
  uint8_t start, index;
};

TEST_F(PlayerTest, SpeedCommandsChangeTheSettingAndThePace) {
  // The default command starts from 2, because from 8 a command that did nothing would pass as
  // well. As an example, slower moves from 8 to 9 and the picture then waits 130 ms.
  const SpeedCommandCase cases[] = {
      {CMD_SPEED_SLOWEST, 8, 12}, {CMD_SPEED_FASTEST, 8, 0}, {CMD_SPEED_DEFAULT, 2, 8},
      {CMD_SPEED_SLOWER, 8, 9},   {CMD_SPEED_FASTER, 8, 7},
  };
  for (const auto& c : cases) {
    SetUp();
    timing.speed_index = c.start;
    timing.speed_value = SPEED_TABLE[c.start];
    Nanos start = clock_now();
    EXPECT_EQ(play(1, {c.command, 0, CMD_END}), PLAY_ENDED);
    EXPECT_EQ(timing.speed_index, c.index);
    Nanos took = clock_now() - start;
    EXPECT_GE(took, SPEED_TABLE[c.index] * NS_PER_MS);
    EXPECT_LT(took, SPEED_TABLE[c.index] * NS_PER_MS + NS_PER_MS);
    TearDown();
  }
}

TEST_F(PlayerTest, SpeedKeysChangeTheSetting) {
  const std::pair<KeyCode, uint8_t> keys[] = {{'+', 7}, {'-', 9}, {'*', 0}, {'/', 12}, {'=', 8}};
  for (const auto& [key, index] : keys) {
    SetUp();
    timing.speed_index = 8;
    press(key);
    EXPECT_EQ(play(1, {CMD_NOTHING, CMD_END}), PLAY_ENDED);
    EXPECT_EQ(timing.speed_index, index) << static_cast<char>(key);
    EXPECT_EQ(timing.speed_value, SPEED_TABLE[index]);
    TearDown();
  }
}

// Each list ends in a command whose operands run past its end: the command
// does nothing and play wraps round to picture 0.
TEST_F(PlayerTest, CommandsCutOffByTheEndOfTheListDoNothing) {
  // Colour 9 is set ahead of each tail so that cut-off text, if drawn, would be seen outside the
  // centre. Zeros among the operands would add pictures if they were taken for picture numbers.
  const Frames tails[] = {
      {CMD_FILL_RECT, 0, 0, 319, 199},
      {CMD_TEXT_STYLE, 0, 0},
      {CMD_TEXT, 'A', 'B'},
      {CMD_CHAIN, 'N', 'E', 'X', 'T'},
      {CMD_POSITION, 5},
      {CMD_WAIT},
      {CMD_LOOP_START},
      {CMD_SOUND_LOOP},
      {CMD_SKIP_FIVE, 1, 1, 1, 1},
  };
  for (const auto& tail : tails) {
    SetUp();
    // Falls between the third picture at 300 ms and the fourth at 400, so four passes are seen,
    // each with a single picture.
    press_at(350 * NS_PER_MS, KEY_ESC);
    Frames f{0, CMD_TEXT_STYLE, 0, 0, 9};
    f.insert(f.end(), tail.begin(), tail.end());
    EXPECT_EQ(play(1, f), PLAY_ESCAPED) << tail[0];
    EXPECT_EQ(drawn(), (Frames{0, 0, 0, 0})) << tail[0];
    EXPECT_TRUE(screen_blank_outside_centre()) << tail[0];
    TearDown();
  }
}

TEST_F(PlayerTest, FarOffTextStaysInsideTheFrameBuffer) {
  // The picture takes 320 x 200 = 64000 bytes, and the 1536 bytes after it fill the segment up to
  // 65536. Any byte there that is no longer 0xAA was written past the screen.
  const FarPtr behind{GRAPHICS_SEGMENT, 64000};
  mem_fill(behind, 0xAA, 1536);
  Frames f = list({{CMD_TEXT_STYLE, 0, 13, 9, CMD_TEXT},
                   words("LAST"),
                   {0, CMD_TEXT_STYLE, 0xFFFF, 0xFFFF, 9, CMD_TEXT},
                   words("X"),
                   {0, CMD_TEXT_STYLE, 300, 200, 9, CMD_TEXT},
                   words("Y"),
                   {0, CMD_END}});
  EXPECT_EQ(play(1, f), PLAY_ENDED);
  // Row 13 is the last that fits whole: its lines are 182..195 of 200.
  EXPECT_TRUE(cell_shows(1, 14, 'L', 9));
  for (uint16_t i = 0; i < 1536; ++i)
    ASSERT_EQ(mem_read8(FarPtr{GRAPHICS_SEGMENT, static_cast<uint16_t>(64000 + i)}), 0xAA) << i;
}

TEST_F(PlayerTest, ShellKeyComesBackToAClearedGraphicsScreen) {
  dos_putenv("COMSPEC=");  // no interpreter to run: the shell returns at once
  install(numbered_pictures(2, list({{0, CMD_WAIT_KEY, CMD_TEXT_STYLE, 0, 0, 9, CMD_TEXT},
                                     words("A"),
                                     {0, 1, CMD_WAIT_KEY, CMD_END}})));
  press(KEY_F10);  // read after picture 0
  press_at(NS_PER_S, 'x');
  press_at(2 * NS_PER_S, 'x');
  // Starts with values that the checks below reject, so a probe that never ran cannot pass.
  struct Seen {
    uint8_t mode = 0;
    uint8_t centre = 0xFF;
    DacColour colour5{};
  } seen;
  // During the first wait, back from the shell.
  clock_schedule(
      NS_PER_S / 2,
      [](void* out, Nanos) {
        // Runs at half a second, after the shell has returned and before the key at one second
        // ends the first wait. Text A and picture 1 are therefore not yet on the screen.
        auto* s = static_cast<Seen*>(out);
        s->mode = bios_get_video_mode();
        s->centre = pixel(160, 100);
        s->colour5 = vga_state().dac[5];
      },
      &seen);
  EXPECT_EQ(play_animation(), PLAY_ENDED);
  EXPECT_EQ(seen.mode, 0x13);
  EXPECT_EQ(seen.centre, 0) << "picture 0 is gone with the mode set";
  // The palette holds three bytes for a colour, so colour 5 is at 15, 16 and 17. A mode set alone
  // would not bring these back.
  EXPECT_EQ(seen.colour5.r, animation.header.palette[15]);
  EXPECT_EQ(seen.colour5.g, animation.header.palette[16]);
  EXPECT_EQ(seen.colour5.b, animation.header.palette[17]);
  EXPECT_TRUE(cell_shows(1, 1, 'A', 9)) << "the graphics character set is back";
  EXPECT_EQ(pixel(160, 100), 2);
}

}  // namespace
