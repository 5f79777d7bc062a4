/*
 * Turns a 0xRRGGBB colour into the SGR parameters for a given colour depth, and picks that depth
 * from two environment strings. True colour writes the three components as they are; the two
 * palette depths first search for the entry with the smallest squared distance. Nothing is kept
 * between calls, so results depend on the arguments alone.
 */
#include "platform/host/terminal_colours.h"

#include <charconv>
#include <cstring>

#include "platform/devices/vga.h"

namespace {
constexpr uint32_t COMPONENT_MASK = 0xFF;
uint32_t red_of(uint32_t c) { return (c >> DISPLAY_RED_SHIFT) & COMPONENT_MASK; }
uint32_t green_of(uint32_t c) { return (c >> DISPLAY_GREEN_SHIFT) & COMPONENT_MASK; }
uint32_t blue_of(uint32_t c) { return c & COMPONENT_MASK; }

// Left squared, as callers only compare distances and a root would not change their order. The
// components are unsigned, so the lambda takes the smaller from the larger. The largest result, 3
// * 255 * 255 = 195075, fits easily.
uint32_t distance(uint32_t a, uint32_t b) {
  auto d = [](uint32_t x, uint32_t y) { return x > y ? x - y : y - x; };
  uint32_t r = d(red_of(a), red_of(b)), g = d(green_of(a), green_of(b)),
           bl = d(blue_of(a), blue_of(b));
  return r * r + g * g + bl * bl;
}

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
  return (r << DISPLAY_RED_SHIFT) | (g << DISPLAY_GREEN_SHIFT) | b;
}

// xterm's cube levels and grey ramp.
constexpr uint32_t CUBE_LEVELS[] = {0, 95, 135, 175, 215, 255};
constexpr int CUBE_SIZE = 6;
constexpr uint8_t CUBE_FIRST = 16;
constexpr uint8_t GREY_FIRST = 232;
constexpr int GREYS = 24;
constexpr uint32_t GREY_START = 8, GREY_STEP = 10;

// A tie keeps the lower level: 115 is 20 away from both 95 and 135 and gives index 1.
int nearest_level(uint32_t v) {
  int best = 0;
  for (int i = 1; i < CUBE_SIZE; ++i) {
    uint32_t a = v > CUBE_LEVELS[i] ? v - CUBE_LEVELS[i] : CUBE_LEVELS[i] - v;
    uint32_t b = v > CUBE_LEVELS[best] ? v - CUBE_LEVELS[best] : CUBE_LEVELS[best] - v;
    if (a < b) best = i;
  }
  return best;
}

// The usual defaults of the ANSI colours (xterm's).
constexpr uint32_t ANSI_COLOURS[] = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
constexpr int ANSI_NORMAL = 8;
constexpr unsigned SGR_FOREGROUND = 30, SGR_BACKGROUND = 40;
constexpr unsigned SGR_BRIGHT_FOREGROUND = 90, SGR_BRIGHT_BACKGROUND = 100;
constexpr size_t NUMBER_DIGITS = 12;

void append_number(std::string& out, unsigned value) {
  char digits[NUMBER_DIGITS];
  // A 32-bit value has at most ten digits, so the buffer suffices. No terminator is written;
  // `result.ptr` marks the end.
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

bool names(const char* value, const char* word) {
  return value != nullptr && std::strstr(value, word) != nullptr;
}
}  // namespace

TerminalColours terminal_colours_from(const char* term, const char* colorterm) {
  // COLORTERM must match whole and wins over TERM, which is searched for a substring.
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return TerminalColours::TRUE_COLOUR;
  }
  if (names(term, "256color") || names(term, "256colour")) return TerminalColours::PALETTE_256;
  return TerminalColours::ANSI_16;
}

// Squared distance is a sum over components, so rounding each on its own finds the best cube entry
// without trying all 216. The greys must then beat it: for 0x808080 the cube offers 135 (index
// 102, distance 147), but grey 12 is exactly 128, so the result is 244.
uint8_t nearest_256_colour(uint32_t colour) {
  int r = nearest_level(red_of(colour)), g = nearest_level(green_of(colour)),
      b = nearest_level(blue_of(colour));
  uint32_t cube = rgb(CUBE_LEVELS[r], CUBE_LEVELS[g], CUBE_LEVELS[b]);
  uint8_t best = static_cast<uint8_t>(CUBE_FIRST + (r * CUBE_SIZE + g) * CUBE_SIZE + b);
  uint32_t best_distance = distance(colour, cube);
  for (int i = 0; i < GREYS; ++i) {
    uint32_t level = GREY_START + GREY_STEP * static_cast<uint32_t>(i);
    uint32_t d = distance(colour, rgb(level, level, level));
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<uint8_t>(GREY_FIRST + i);
    }
  }
  return best;
}

uint8_t nearest_ansi_colour(uint32_t colour) {
  uint8_t best = 0;
  for (uint8_t i = 1; i < sizeof ANSI_COLOURS / sizeof ANSI_COLOURS[0]; ++i) {
    if (distance(colour, ANSI_COLOURS[i]) < distance(colour, ANSI_COLOURS[best])) best = i;
  }
  return best;
}

void append_sgr_colour(std::string& out, TerminalColours depth, bool foreground, uint32_t colour) {
  switch (depth) {
    case TerminalColours::TRUE_COLOUR:
      out += foreground ? "38;2;" : "48;2;";
      append_number(out, red_of(colour));
      out += ';';
      append_number(out, green_of(colour));
      out += ';';
      append_number(out, blue_of(colour));
      return;
    case TerminalColours::PALETTE_256:
      out += foreground ? "38;5;" : "48;5;";
      append_number(out, nearest_256_colour(colour));
      return;
    case TerminalColours::ANSI_16: {
      unsigned i = nearest_ansi_colour(colour);
      // Entries 8-15 take the bright bases: 0x5C5CFF is entry 12, giving 94 as foreground and 104
      // as background.
      unsigned base = i < ANSI_NORMAL
                          ? (foreground ? SGR_FOREGROUND : SGR_BACKGROUND)
                          : (foreground ? SGR_BRIGHT_FOREGROUND : SGR_BRIGHT_BACKGROUND);
      append_number(out, base + i % ANSI_NORMAL);
      return;
    }
  }
}
