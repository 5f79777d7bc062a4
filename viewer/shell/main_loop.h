#pragma once
// The browser's actions carried out until the user quits; tagged playback.
#include <cstdint>

struct MainLoopState {
  // 1 while the first file of a tagged sequence is attempted (the screen is
  // still in text mode then).
  uint8_t first_file = 1;
};
extern MainLoopState main_loop_state;
void reset_main_loop_state();

void main_loop();
// Plays the tagged entries in listing order and, if any reached the display,
// brings the main screen back; true in that case.
bool play_tagged_files();
