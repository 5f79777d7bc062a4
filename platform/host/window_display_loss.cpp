/*
 * Hooks Xlib's fatal I/O error handler so that a broken display connection abandons the run;
 * without X11 it does nothing.
 */
#include "platform/host/window_display_loss.h"

#include <SDL.h>

#include "platform/host/run_abandon.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>

namespace {
int on_connection_lost(Display*) { host_abandon_run("the window's display was lost"); }
}  // namespace

void window_watch_display_loss() { XSetIOErrorHandler(on_connection_lost); }
#else
void window_watch_display_loss() {}
#endif
