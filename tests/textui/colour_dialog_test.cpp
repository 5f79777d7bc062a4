/*
 * Queues keystrokes in the machine's keyboard buffer, runs colour_dialog until Enter or Esc ends
 * it, and compares text_palette, the DAC or the text page with what the keys should have produced.
 * The call blocks, so keys are pushed before it; the drawing test instead schedules a clock event
 * that looks at the screen and then presses Enter. text_palette, shell and language are globals
 * shared with the viewer, which is why loops put the default palette back before each case.
 */
#include "viewer/textui/colour_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/textscreen/text_screen.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/vga.h"
#include "platform/machine/clock.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "tests/support/test_machine.h"
#include "viewer/shell/settings.h"
#include "viewer/shell/shell_state.h"
#include "viewer/textui/keyboard.h"
#include "viewer/textui/messages.h"

namespace {

// (scan, character) pairs as the BIOS delivers them.
struct Key {
  uint8_t scan, character;
};
constexpr Key UP{0x48, 0}, DOWN{0x50, 0}, LEFT{0x4B, 0}, RIGHT{0x4D, 0};
constexpr Key PLUS{0x0D, '+'}, MINUS{0x0C, '-'}, F1{0x3B, 0}, ENTER{0x1C, 13}, ESC{0x01, 27};
constexpr Key OTHER{0x1E, 'a'};

// Keys are read in the order pushed, so a list has to end in Enter or Esc for the dialog to
// return.
void type(std::initializer_list<Key> keys) {
  for (Key k : keys) keyboard_push(k.scan, k.character);
}

// 80 columns by 25 rows at two bytes a cell make 4000 bytes: characters at even offsets,
// attributes at odd ones.
std::string page() {
  std::string bytes(4000, '\0');
  mem_copy_out(bytes.data(), FarPtr{TEXT_SEGMENT, 0}, 4000);
  return bytes;
}

// Returns a reference so that expected palettes can be both read and changed through it. Any
// component other than 0 or 1 means blue.
uint8_t& part(TextPalette& p, int colour, int component) {
  TextColour& c = p.colour[colour];
  return component == 0 ? c.red : component == 1 ? c.green : c.blue;
}

// Covers the whole palette, so a stray change to a colour the test did not select also fails.
bool same(const TextPalette& a, const TextPalette& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Counts palette applications: each starts with DAC index 0.
struct DacWrites {
  int applications = 0;
  static void write(void* self, uint16_t port, uint8_t value) {
    if (port == VGA_DAC_WRITE_INDEX_PORT && value == 0)
      ++static_cast<DacWrites*>(self)->applications;
  }
  static uint8_t read(void*, uint16_t) { return 0; }
  // The port handlers keep a pointer to this object, so it has to outlive every later write to the
  // port.
  void claim() { port_claim(VGA_DAC_WRITE_INDEX_PORT, PortHandlers{this, read, write}); }
};

class ColourDialog : public ::testing::Test {
 protected:
  TestMachine machine;
};

// The shadow, colour 5, is twice a third of colour 1, dividing first in whole numbers: red 3 gives
// 2, green 22 gives 7 * 2 = 14, blue 35 gives 11 * 2 = 22.
TEST_F(ColourDialog, PlusOnBackgroundRedAlsoDerivesTheShadow) {
  type({PLUS, ENTER});
  colour_dialog();
  EXPECT_EQ(text_palette.colour[1].red, 3);
  EXPECT_EQ(text_palette.colour[1].green, 22);
  EXPECT_EQ(text_palette.colour[1].blue, 35);
  EXPECT_EQ(text_palette.colour[5].red, 2);
  EXPECT_EQ(text_palette.colour[5].green, 14);
  EXPECT_EQ(text_palette.colour[5].blue, 22);
  EXPECT_EQ(vga_state().dac[5].g, 14);  // in force on the DAC too
}

TEST_F(ColourDialog, ArrowsMoveOverFourRowsOfThreeCells) {
  struct Case {
    std::vector<Key> moves;
    int colour, component;
  };
  // The rows stand for colours 1, 2, 7 and 4 from top to bottom, and the cells of a row for red,
  // green and blue. Three RIGHTs from the first cell pass green and blue and land on red of colour
  // 2.
  const Case cases[] = {
      {{}, 1, 0},
      {{UP, LEFT}, 1, 0},  // already in the corner
      {{RIGHT}, 1, 1},
      {{RIGHT, RIGHT, RIGHT}, 2, 0},  // end of a row wraps to the next
      {{RIGHT, DOWN}, 2, 1},
      {{DOWN, DOWN}, 7, 0},
      {{DOWN, DOWN, DOWN, DOWN}, 4, 0},
      {{DOWN, DOWN, DOWN, RIGHT, RIGHT, RIGHT}, 4, 2},  // last cell stays
      {{DOWN, UP, RIGHT, RIGHT, LEFT}, 1, 1},
      {{OTHER, OTHER}, 1, 0},  // other keys do nothing
  };
  for (const auto& c : cases) {
    // Enter keeps the edited palette, so without this each case would start from the result of the
    // one before.
    set_default_text_palette();
    for (Key k : c.moves) keyboard_push(k.scan, k.character);
    type({PLUS, ENTER});
    colour_dialog();
    TextPalette expected = DEFAULT_TEXT_PALETTE;
    // The cursor itself cannot be read from here; the one component that PLUS raised by 3 shows
    // where it stood.
    part(expected, c.colour, c.component) =
        static_cast<uint8_t>(part(expected, c.colour, c.component) + 3);
    // Only an edit of colour 1 recomputes colour 5; the other rows leave it alone.
    if (c.colour == 1) {
      for (int i = 0; i < 3; ++i)
        part(expected, 5, i) = static_cast<uint8_t>(2 * (part(expected, 1, i) / 3));
    }
    EXPECT_TRUE(same(text_palette, expected))
        << "colour " << c.colour << " component " << c.component;
  }
}

TEST_F(ColourDialog, IntensitiesMoveInStepsOfThreeWithinRange) {
  struct Case {
    uint8_t start;
    Key key;
    int presses;
    uint8_t expected;
  };
  // A step that would leave the range is refused, not clamped. 59 goes to 62 and the second press,
  // to 65, does nothing; 60 stays because even 63 is refused. Downwards 3 reaches 0, while 5 stops
  // at 2 because the next step would be negative.
  const Case cases[] = {
      {59, PLUS, 2, 62}, {61, PLUS, 1, 61}, {60, PLUS, 1, 60}, {57, PLUS, 1, 60},
      {3, MINUS, 1, 0},  {2, MINUS, 1, 2},  {5, MINUS, 3, 2},
  };
  for (const auto& c : cases) {
    set_default_text_palette();
    text_palette.colour[7].green = c.start;  // windows, green
    // Two rows down is colour 7, one cell right is its green.
    type({DOWN, DOWN, RIGHT});
    for (int i = 0; i < c.presses; ++i) keyboard_push(c.key.scan, c.key.character);
    type({ENTER});
    colour_dialog();
    EXPECT_EQ(text_palette.colour[7].green, c.expected) << int{c.start};
    EXPECT_TRUE(same(text_palette,
                     [&] {
                       TextPalette p = DEFAULT_TEXT_PALETTE;
                       p.colour[7].green = c.expected;
                       return p;
                     }()))
        << "only the selected byte changes, colour 5 stays";
  }
}

TEST_F(ColourDialog, AKeyThatChangesNothingDoesNotReprogramTheDac) {
  // 61 + 3 = 64 is over the limit, so PLUS has nothing to change here.
  text_palette.colour[1].red = 61;
  DacWrites dac;
  dac.claim();
  type({PLUS, OTHER, ENTER});
  colour_dialog();
  EXPECT_EQ(dac.applications, 1);  // only the final one

  // Red is still 61, so MINUS takes it to 58: one application for that change and one at the end.
  DacWrites changing;
  changing.claim();
  type({MINUS, ENTER});
  colour_dialog();
  EXPECT_EQ(changing.applications, 2);
}

TEST_F(ColourDialog, EscRestoresTheColoursInForce) {
  text_palette.colour[2] = {10, 20, 30};
  const TextPalette before = text_palette;
  // The third RIGHT wraps to red of colour 2, which the two PLUS keys raise from 10 to 16 before
  // Esc.
  type({RIGHT, RIGHT, RIGHT, PLUS, PLUS, ESC});
  colour_dialog();
  EXPECT_TRUE(same(text_palette, before));
  EXPECT_EQ(vga_state().dac[2].r, 10);  // the preview is undone
}

TEST_F(ColourDialog, AcceptedColoursComeBackAtTheNextStart) {
  std::strcpy(shell.settings_path, "C:\\ZMVIEW.CFG");
  type({DOWN, DOWN, DOWN, PLUS, ENTER});  // cursor red 45 -> 48
  colour_dialog();
  write_settings();

  // Wiping the palette in memory first means that the 48 can only come from the settings file.
  set_default_text_palette();
  read_settings();
  EXPECT_EQ(text_palette.colour[4].red, 48);
  EXPECT_TRUE(same(text_palette, [] {
    TextPalette p = DEFAULT_TEXT_PALETTE;
    p.colour[4].red = 48;
    return p;
  }()));
}

TEST_F(ColourDialog, DefaultsChosenWithF1SurviveEsc) {
  // Both colours differ from the defaults, so Esc putting back the palette from before the dialog
  // would be noticed.
  text_palette.colour[4] = {1, 2, 3};
  text_palette.colour[1] = {9, 9, 9};
  type({F1, ESC});
  colour_dialog();
  EXPECT_TRUE(same(text_palette, DEFAULT_TEXT_PALETTE));
  EXPECT_EQ(vga_state().dac[4].r, DEFAULT_TEXT_PALETTE.colour[4].red);
}

TEST_F(ColourDialog, DrawsItsTextsAndRestoresTheScreen) {
  // A pattern that changes from byte to byte, attributes included, exposes a cell that is not put
  // back.
  for (uint16_t i = 0; i < 4000; ++i)
    mem_write8(FarPtr{TEXT_SEGMENT, i}, static_cast<uint8_t>(i * 3));
  const std::string before = page();
  struct Seen {
    std::string screen;
  } seen;
  language = LANGUAGE_ITALIAN;
  // The buffer is empty when the dialog starts to wait, so the query must say that keys may still
  // come until the event has run.
  keyboard_set_exhausted_query([] { return false; });  // Enter comes from the event
  clock_schedule(
      clock_now() + NS_PER_MS,
      [](void* context, Nanos) {
        // The copy is taken before Enter is pushed, while the dialog is still on the screen.
        static_cast<Seen*>(context)->screen = page();
        keyboard_push(ENTER.scan, ENTER.character);
      },
      &seen);
  colour_dialog();
  EXPECT_EQ(page(), before);
  // The helpers below index into the copy, so an event that never ran has to stop the test here.
  ASSERT_FALSE(seen.screen.empty());

  auto chars = [&](int x, int y, size_t n) {
    std::string t;
    for (size_t i = 0; i < n; ++i)
      t += seen.screen[static_cast<size_t>((y - 1) * 160 + (x - 1 + static_cast<int>(i)) * 2)];
    return t;
  };
  auto attr = [&](int x, int y) {
    return static_cast<uint8_t>(seen.screen[static_cast<size_t>((y - 1) * 160 + (x - 1) * 2 + 1)]);
  };
  EXPECT_EQ(chars(10, 6, 6), "SFONDO");
  EXPECT_EQ(chars(10, 9, 13), "EVIDENZIATORE");
  EXPECT_EQ(chars(10, 16, 30), "F1 Ripristina Colori Originali");
  // The letters fall on columns 27, 31 and 35; a cell is its letter with one column either side,
  // hence 26 to 28 for the selected one below.
  for (int y = 6; y <= 9; ++y) EXPECT_EQ(chars(27, y, 9), "R   V   B") << y;
  EXPECT_EQ(chars(75, 17, 1), " ");
  // The first cell is selected while the dialog waits.
  for (int x = 26; x <= 28; ++x) EXPECT_EQ(attr(x, 6), 0x4F) << x;
  EXPECT_EQ(attr(30, 6), 0x17);
  EXPECT_EQ(attr(5, 7), 0x1E);
  EXPECT_EQ(attr(27, 7), 0x17);
  EXPECT_EQ(attr(75, 17), 0x17);
}

}  // namespace
