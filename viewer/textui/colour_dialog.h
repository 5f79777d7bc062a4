#pragma once
// The dialog that edits the interface colours live on the DAC.
#include <cstdint>

constexpr int COLOUR_CELLS = 12;  // four groups of red, green, blue

void colour_dialog();
void highlight_colour_cell(int cell, bool on);
