// What the terminal can show: its colour depth from the environment, and the
// pictures it takes from its answer to our question.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/terminal_colours.h"
#include "platform/host/terminal_query.h"

namespace {

// COLORTERM outranks TERM: "truecolor" or "24bit" gives full colour even where TERM is null. An
// unknown value such as "yes" counts for nothing, so "xterm-256color" still gives the palette.
// With neither a known COLORTERM nor "256color" in TERM, 16 colours are left.
TEST(TerminalColours, DepthFromTheEnvironment) {
  struct Case {
    const char* term;
    const char* colorterm;
    TerminalColours depth;
  } cases[] = {
      {"xterm-256color", "truecolor", TerminalColours::TRUE_COLOUR},
      {"xterm", "24bit", TerminalColours::TRUE_COLOUR},
      {nullptr, "truecolor", TerminalColours::TRUE_COLOUR},
      {"tmux-256color", nullptr, TerminalColours::PALETTE_256},
      {"xterm-256color", "yes", TerminalColours::PALETTE_256},
      {"xterm", nullptr, TerminalColours::ANSI_16},
      {"linux", "", TerminalColours::ANSI_16},
      {nullptr, nullptr, TerminalColours::ANSI_16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal_colours_from(c.term, c.colorterm), c.depth)
        << (c.term ? c.term : "-") << " " << (c.colorterm ? c.colorterm : "-");
  }
}

// Palette entries from 16 form a 6 x 6 x 6 cube, 16 + 36r + 6g + b, with levels 0, 95, 135, 175,
// 215, 255. 0x5555FF is nearest to 95, 95, 255, so 16 + 36 + 6 + 5 = 63. ANSI numbers count red as
// 1 and blue as 4; from 8 up the codes move to 90 and 100, so 12 becomes 94 or 104.
TEST(TerminalColours, NearestColoursAndTheirSequences) {
  struct Case {
    uint32_t rgb;
    uint8_t xterm_256, ansi;
    const char *true_fg, *palette_bg, *ansi_fg, *ansi_bg;
  } cases[] = {
      {0x000000, 16, 0, "38;2;0;0;0", "48;5;16", "30", "40"},
      {0xFFFFFF, 231, 15, "38;2;255;255;255", "48;5;231", "97", "107"},
      {0xAA0000, 124, 1, "38;2;170;0;0", "48;5;124", "31", "41"},
      {0x0059 * 256 + 0x8E, 24, 4, "38;2;0;89;142", "48;5;24", "34", "44"},
      {0x808080, 244, 8, "38;2;128;128;128", "48;5;244", "90", "100"},  // grey ramp, not cube
      {0x5555FF, 63, 12, "38;2;85;85;255", "48;5;63", "94", "104"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.true_fg);
    EXPECT_EQ(nearest_256_colour(c.rgb), c.xterm_256);
    EXPECT_EQ(nearest_ansi_colour(c.rgb), c.ansi);
    std::string s;
    append_sgr_colour(s, TerminalColours::TRUE_COLOUR, true, c.rgb);
    EXPECT_EQ(s, c.true_fg);
    // The string is emptied between calls because the colour is appended to what it holds.
    s.clear();
    append_sgr_colour(s, TerminalColours::PALETTE_256, false, c.rgb);
    EXPECT_EQ(s, c.palette_bg);
    s.clear();
    append_sgr_colour(s, TerminalColours::ANSI_16, true, c.rgb);
    EXPECT_EQ(s, c.ansi_fg);
    s.clear();
    append_sgr_colour(s, TerminalColours::ANSI_16, false, c.rgb);
    EXPECT_EQ(s, c.ansi_bg);
  }
}

// Only the attributes reply, "ESC [ ? ... c", completes an answer; a kitty OK alone sets the
// graphics but leaves it waiting. Sixel needs a parameter that is exactly 4, so 14 and 40 don't
// count, and kitty wins where both are offered. Half a reply is held back from other_input, while
// typed keys pass through in order.
TEST(TerminalQuery, AnswersAndTheKeysAmongThem) {
  struct Case {
    const char* what;
    std::string received;
    bool complete;
    TerminalGraphics graphics;
    std::string other;
  } cases[] = {
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", true, TerminalGraphics::KITTY, ""},
      {"kitty and sixel", "\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c", true, TerminalGraphics::KITTY, ""},
      {"sixel", "\x1b[?62;4;22c", true, TerminalGraphics::SIXEL, ""},
      {"sixel last", "\x1b[?63;1;4c", true, TerminalGraphics::SIXEL, ""},
      {"4 only as part of a number", "\x1b[?64;14;40c", true, TerminalGraphics::BLOCKS, ""},
      {"a kitty refusal", "\x1b_Gi=31;ENOENT:x\x1b\\\x1b[?1;2c", true, TerminalGraphics::BLOCKS,
       ""},
      {"keys before and after", "ab\x1b[?62;4c\r", true, TerminalGraphics::SIXEL, "ab\r"},
      {"half an answer", "\x1b[?62;", false, TerminalGraphics::BLOCKS, ""},
      {"kitty, attributes still to come", "\x1b_Gi=31;OK\x1b\\", false, TerminalGraphics::KITTY,
       ""},
      {"nothing", "", false, TerminalGraphics::BLOCKS, ""},
      {"a key sequence", "\x1b[A", false, TerminalGraphics::BLOCKS, "\x1b[A"},
      {"an endless number", "\x1b[?4444444444444444444444444444c", true, TerminalGraphics::BLOCKS,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalQueryAnswer a = terminal_query_answer(c.received);
    EXPECT_EQ(a.complete, c.complete);
    EXPECT_EQ(a.graphics, c.graphics);
    EXPECT_EQ(a.other_input, c.other);
  }
}

}  // namespace
