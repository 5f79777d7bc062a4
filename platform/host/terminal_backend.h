#pragma once
#include "platform/host_only.h"
// Terminal backend settings beyond the factory in backend.h.
#include <string>

// Console programs leave their last text screen in the terminal once they
// end, as they would on a DOS console; the viewer leaves nothing behind.
// Takes effect at the backend's shutdown.
void terminal_set_keep_final_screen(bool keep);

// How long an Esc may stand alone before it counts as the Esc key, in host
// milliseconds (the rest of a key's sequence arrives well within this).
constexpr int TERMINAL_ESC_PAUSE_MS = 40;

// False, with a one-line reason, for a terminal that cannot show the 80 x 25
// screen (TERM=dumb, or fewer columns or rows): the program should say so
// and end before anything is drawn.
bool terminal_usable(std::string* reason);
