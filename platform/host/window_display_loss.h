#pragma once
#include "platform/host_only.h"
// A window's display that goes away (the server ends, or drops us) ends
// the run at once: the recordings are finished, one line says why, and the
// process leaves without another word to the display. Left to itself the
// X library would exit through destructors that wait on the dead
// connection for ever.

// Once SDL's video runs on X11; harmless to repeat.
void window_watch_display_loss();
