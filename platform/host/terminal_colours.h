#pragma once
#include "platform/host_only.h"
// How many colours the terminal shows, and the nearest of its colours for a
// 0xRRGGBB one.
#include <cstdint>
#include <string>

enum class TerminalColours { TRUE_COLOUR, PALETTE_256, ANSI_16 };

// From the environment's TERM and COLORTERM (either may be null): 24-bit
// where COLORTERM says so, 256 where TERM names it, else the 16 ANSI ones.
TerminalColours terminal_colours_from(const char* term, const char* colorterm);

// xterm's 256-colour index (the 6 x 6 x 6 cube and the grey ramp) nearest
// to `rgb`, and the nearest of the 16 ANSI colours (0-7 normal, 8-15 bright).
uint8_t nearest_256_colour(uint32_t rgb);
uint8_t nearest_ansi_colour(uint32_t rgb);

// The SGR parameters (no "\x1b[" and no "m") that set the foreground or the
// background to `rgb` at that depth.
void append_sgr_colour(std::string& out, TerminalColours depth, bool foreground, uint32_t rgb);
