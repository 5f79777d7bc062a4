/*
 * Checks the way from PC video memory to terminal bytes. A compose call turns text cells or a mode
 * 13h frame into a TerminalGrid, and terminal_update writes the difference between the shown and
 * wanted grids and brings shown up to date. MiniTerminal replays those bytes, and
 * expect_text_shown compares its cells with the TextFixture they came from. The shown grid and the
 * MiniTerminal must live on together between updates, since later output holds only changes.
 */
#include "platform/host/terminal_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage/cp437.h"

namespace {

// What a strict terminal makes of the backend's bytes: only cursor placing
// and true-colour SGR sequences are allowed; any other control byte, C1
// code or malformed UTF-8 fails the test.
struct ShownCell {
  // Zero marks a cell that no glyph has reached, so it can't pass for the space expected in
  // padding.
  char32_t code = 0;
  uint32_t foreground = 0, background = 0;
};

struct MiniTerminal {
  int columns, rows;
  std::vector<ShownCell> cells;
  int x = 0, y = 0;
  // No 24-bit colour has this value, so it stands for "not set yet".
  uint32_t foreground = 0xFFFFFFFF, background = 0xFFFFFFFF;
  size_t glyphs_written = 0;

  MiniTerminal(int c, int r) : columns(c), rows(r), cells(static_cast<size_t>(c * r)) {}

  ShownCell& at(int cx, int cy) { return cells[static_cast<size_t>(cy * columns + cx)]; }

  // Takes colours in groups of five: 38;2;255;0;0;48;2;0;0;170 sets the foreground to 0xFF0000,
  // then the background to 0x0000AA. Any other attribute, a reset included, fails.
  void sgr(const std::vector<int>& p) {
    for (size_t i = 0; i < p.size();) {
      ASSERT_TRUE(p[i] == 38 || p[i] == 48) << "SGR " << p[i];
      ASSERT_LE(i + 4, p.size() - 1);
      ASSERT_EQ(p[i + 1], 2);
      uint32_t c = (uint32_t(p[i + 2]) << 16) | (uint32_t(p[i + 3]) << 8) | uint32_t(p[i + 4]);
      (p[i] == 38 ? foreground : background) = c;
      i += 5;
    }
  }

  // A failed ASSERT only returns from the function it stands in, so callers ask HasFatalFailure()
  // afterwards. A sequence or character must be whole within one call, as only the cursor and
  // colours carry over.
  void feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      auto b = static_cast<uint8_t>(bytes[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "bare Esc at " << i;
        // Starts with one parameter so that digits have somewhere to go: "5;12H" builds 5, then
        // 12, and puts the cursor at row 4, column 11, counted from 0.
        std::vector<int> params(1, 0);
        size_t j = i + 2;
        for (; j < bytes.size(); ++j) {
          char c = bytes[j];
          if (c >= '0' && c <= '9') {
            params.back() = params.back() * 10 + (c - '0');
          } else if (c == ';') {
            params.push_back(0);
          } else {
            break;
          }
        }
        ASSERT_LT(j, bytes.size());
        if (bytes[j] == 'H') {
          ASSERT_EQ(params.size(), 2u);
          y = params[0] - 1;
          x = params[1] - 1;
        } else {
          ASSERT_EQ(bytes[j], 'm') << "unexpected sequence final " << bytes[j];
          sgr(params);
        }
        i = j + 1;
        continue;
      }
      ASSERT_GE(b, 0x20) << "control byte " << int(b) << " at " << i;
      ASSERT_NE(b, 0x7F) << "DEL at " << i;
      char32_t code;
      int length;
      // The lead byte gives the length and top bits, and each further byte adds six: E2 96 80
      // gives 2, 0x96, then 0x2580, the upper half block. Four-byte forms are refused, since code
      // page 437 needs none.
      if (b < 0x80) {
        code = b, length = 1;
      } else if ((b & 0xE0) == 0xC0) {
        code = b & 0x1F, length = 2;
      } else if ((b & 0xF0) == 0xE0) {
        code = b & 0x0F, length = 3;
      } else {
        FAIL() << "bad UTF-8 lead byte " << int(b);
      }
      ASSERT_LE(i + static_cast<size_t>(length), bytes.size());
      for (int k = 1; k < length; ++k) {
        auto cont = static_cast<uint8_t>(bytes[i + static_cast<size_t>(k)]);
        ASSERT_EQ(cont & 0xC0, 0x80);
        code = (code << 6) | (cont & 0x3F);
      }
      // C1 codes arrive as two valid UTF-8 bytes, so the byte checks above can't catch them.
      ASSERT_FALSE(code >= 0x80 && code < 0xA0) << "C1 control " << uint32_t(code);
      // There is no line wrap: after the last column x equals columns, and a cursor placing must
      // come before the next glyph.
      ASSERT_TRUE(x >= 0 && x < columns && y >= 0 && y < rows) << x << "," << y;
      ASSERT_NE(foreground, 0xFFFFFFFFu) << "glyph before any colour";
      at(x, y) = ShownCell{code, foreground, background};
      ++x;
      ++glyphs_written;
      i += static_cast<size_t>(length);
    }
  }
};

uint32_t rgb8(const DacColour& c) {
  return (uint32_t{dac_to_8bit(c.r)} << 16) | (uint32_t{dac_to_8bit(c.g)} << 8) | dac_to_8bit(c.b);
}

// An 80 x 25 text page of character and attribute pairs. Red is i & 63, so the first 64 DAC
// registers all differ and a wrong register shows up as a wrong colour.
struct TextFixture {
  uint8_t text[4000]{};
  DacColour dac[256]{};
  TextFixture() {
    for (int i = 0; i < 256; ++i) {
      dac[i] = DacColour{uint8_t(i & 63), uint8_t((i * 7) & 63), uint8_t((i * 13) & 63)};
    }
    for (int i = 0; i < 2000; ++i) {
      text[i * 2] = ' ';
      text[i * 2 + 1] = 0x17;
    }
  }
  void put(int x, int y, uint8_t c, uint8_t attribute) {
    text[(y * 80 + x) * 2] = c;
    text[(y * 80 + x) * 2 + 1] = attribute;
  }
  uint32_t colour(int k) const { return rgb8(dac[vga_text_colour_register(uint8_t(k))]); }
};

// The whole high half of the attribute is the background, so bit 7 means a bright colour, not
// blinking. Beyond 80 x 25 only a black space is expected; its foreground can't be seen and isn't
// compared.
void expect_text_shown(MiniTerminal& term, const TextFixture& f) {
  for (int y = 0; y < term.rows; ++y) {
    for (int x = 0; x < term.columns; ++x) {
      const ShownCell& s = term.at(x, y);
      if (x < 80 && y < 25) {
        const uint8_t* cell = f.text + (y * 80 + x) * 2;
        ASSERT_EQ(s.code, CP437_TO_UNICODE[cell[0]]) << x << "," << y;
        ASSERT_EQ(s.foreground, f.colour(cell[1] & 15)) << x << "," << y;
        ASSERT_EQ(s.background, f.colour(cell[1] >> 4)) << x << "," << y;
      } else {
        ASSERT_EQ(s.code, U' ') << x << "," << y;
        ASSERT_EQ(s.background, 0u) << x << "," << y;
      }
    }
  }
}

TEST(TerminalScreen, ControlBytesOnScreenNeverReachTheTerminalAsControls) {
  TextFixture f;
  const uint8_t hostile[] = {0x1B, 0x07, 0x9B, 0x1B, '[', '2', 'J', 0x08, 0x0D, 0x0A, 0x7F, 0x00};
  for (int x = 0; x < 80; ++x) f.put(x, 0, hostile[x % sizeof hostile], 0x4F);
  // All 256 codes fill rows 1 to 4, ending at column 15 of row 4.
  for (int code = 0; code < 256; ++code) f.put(code % 80, 1 + code / 80, uint8_t(code), 0x70);

  TerminalGrid wanted, shown;
  terminal_compose_text(f.text, f.dac, 80, 25, wanted);
  std::string out;
  terminal_update(shown, wanted, out);

  MiniTerminal term(80, 25);
  term.feed(out);
  ASSERT_FALSE(HasFatalFailure());
  expect_text_shown(term, f);

  // Outside our own "ESC [ digits ; H|m" sequences there is no byte below 0x20.
  size_t escapes = 0, sequences = 0;
  // Counts on the raw bytes, apart from MiniTerminal's parser: each Esc must open a sequence that
  // ends in H or m.
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\x1b') continue;
    ++escapes;
    size_t j = i + 1;
    if (j < out.size() && out[j] == '[') {
      ++j;
      while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
      if (j < out.size() && (out[j] == 'H' || out[j] == 'm')) ++sequences;
    }
  }
  EXPECT_EQ(escapes, sequences);
}

TEST(TerminalScreen, ColoursComeFromTheDacThroughTheAttributeMapping) {
  TextFixture f;
  f.put(0, 0, 'A', 0x06);  // colour 6 is DAC register 20
  f.put(1, 0, 'B', 0x4F);  // 15 on 4: DAC 63 on DAC 4
  f.put(2, 0, 'C', 0x98);  // bit 7: bright background 9 (DAC 57) under 8 (DAC 56)
  TerminalGrid wanted;
  terminal_compose_text(f.text, f.dac, 80, 25, wanted);
  EXPECT_EQ(wanted.cells[0].foreground, rgb8(f.dac[20]));
  EXPECT_EQ(wanted.cells[0].background, rgb8(f.dac[0]));
  EXPECT_EQ(wanted.cells[1].foreground, rgb8(f.dac[63]));
  EXPECT_EQ(wanted.cells[1].background, rgb8(f.dac[4]));
  EXPECT_EQ(wanted.cells[2].foreground, rgb8(f.dac[56]));
  EXPECT_EQ(wanted.cells[2].background, rgb8(f.dac[57]));
}

TEST(TerminalScreen, TerminalSizesOtherThanTheScreenClipOrPad) {
  // The first size pads 20 columns and 5 rows, the second clips both ways, and the third loses
  // only the last row.
  for (auto [columns, rows] : {std::pair{100, 30}, std::pair{40, 10}, std::pair{80, 24}}) {
    TextFixture f;
    for (int y = 0; y < 25; ++y) {
      for (int x = 0; x < 80; ++x) f.put(x, y, uint8_t('A' + (x + y) % 26), uint8_t(x + y));
    }
    TerminalGrid wanted, shown;
    terminal_compose_text(f.text, f.dac, columns, rows, wanted);
    std::string out;
    terminal_update(shown, wanted, out);
    MiniTerminal term(columns, rows);
    term.feed(out);
    ASSERT_FALSE(HasFatalFailure()) << columns << "x" << rows;
    expect_text_shown(term, f);
  }
}

TEST(TerminalScreen, OnlyChangedCellsAreWritten) {
  TextFixture f;
  f.put(10, 5, 0xDA, 0x70);
  TerminalGrid wanted, shown;
  terminal_compose_text(f.text, f.dac, 80, 25, wanted);
  std::string out;
  terminal_update(shown, wanted, out);
  MiniTerminal term(80, 25);
  term.feed(out);
  ASSERT_EQ(term.glyphs_written, 2000u);

  out.clear();
  // The first update made shown equal to wanted, so there is nothing to send.
  terminal_update(shown, wanted, out);
  EXPECT_EQ(out, "");

  // Two neighbours and a far cell; a colour-only change counts as a change.
  f.put(10, 5, 0xC4, 0x70);
  f.put(11, 5, 0xC4, 0x70);
  f.put(79, 24, ' ', 0x4F);
  terminal_compose_text(f.text, f.dac, 80, 25, wanted);
  out.clear();
  terminal_update(shown, wanted, out);
  // Counts the second update alone. The cells keep what the first feed drew, so three glyphs must
  // be enough to complete the screen.
  term.glyphs_written = 0;
  term.feed(out);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(term.glyphs_written, 3u);
  expect_text_shown(term, f);
}

TEST(TerminalScreen, GraphicsSizeKeepsFourToThreeWithinTheTerminal) {
  struct Case {
    int columns, rows, width, pixel_rows;
  };
  // A cell is one pixel wide and two high. 80 x 24 gives 48 pixel rows and 48 * 4 / 3 = 64
  // columns; 25 rows give 50 and 66, rounded down. Growth stops at 320 x 240.
  const Case cases[] = {
      {80, 24, 64, 48}, {80, 25, 66, 50}, {160, 50, 133, 100}, {400, 200, 320, 240}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int w, h;
    terminal_graphics_size(c.columns, c.rows, &w, &h);
    EXPECT_EQ(w, c.width) << c.columns << "x" << c.rows;
    EXPECT_EQ(h, c.pixel_rows) << c.columns << "x" << c.rows;
  }
}

TEST(TerminalScreen, GraphicsReducesToHalfBlocksWithAveragedColours) {
  std::vector<uint8_t> frame(320 * 200);
  DacColour dac[256]{};
  dac[1] = {63, 0, 0};
  dac[2] = {0, 63, 0};
  dac[3] = {0, 0, 63};
  dac[4] = {63, 63, 63};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Quadrants 1, 2 / 3, and fine stripes of 4 and 0 at the bottom right.
      uint8_t v = y < 100 ? (x < 160 ? 1 : 2) : (x < 160 ? 3 : ((x & 1) ? 4 : 0));
      frame[size_t(y * 320 + x)] = v;
    }
  }
  TerminalGrid grid;
  terminal_compose_graphics(frame.data(), dac, 160, 60, grid);  // 160 x 120 pixels
  // Takes the grid by reference and reads its width at each call, so it still fits after the
  // second compose.
  auto cell = [&](int x, int y) { return grid.cells[size_t(y * grid.columns + x)]; };
  // 0xDF is the upper half block: its foreground paints the upper pixel and its background the
  // lower.
  EXPECT_EQ(cell(0, 0).character, 0xDF);
  EXPECT_EQ(cell(0, 0).foreground, 0xFF0000u);
  EXPECT_EQ(cell(0, 0).background, 0xFF0000u);
  EXPECT_EQ(cell(159, 0).foreground, 0x00FF00u);
  EXPECT_EQ(cell(0, 59).background, 0x0000FFu);
  // Black and white stripes average to grey rather than vanishing.
  EXPECT_EQ(cell(159, 59).foreground, 0x7F7F7Fu);
  // Each pixel spans two source columns, one white and one black: 255 / 2 rounds down to 127,
  // 0x7F.
  EXPECT_EQ(cell(159, 59).background, 0x7F7F7Fu);

  // A smaller terminal: the picture shrinks and the rest stays blank.
  terminal_compose_graphics(frame.data(), dac, 80, 24, grid);  // 64 x 48 pixels
  EXPECT_EQ(cell(63, 0).foreground, 0x00FF00u);
  EXPECT_EQ(cell(64, 0).character, ' ');
  EXPECT_EQ(cell(79, 23).background, 0u);
}

}  // namespace
