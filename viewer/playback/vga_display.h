#pragma once
// Mode 13h, the animation's palette and the opening title sequence.
#include <cstdint>

void set_mode_13h();
void set_dac_colour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void load_palette();
// 1 if the user pressed Esc (the animation is then not played), else 0.
int start_display();
