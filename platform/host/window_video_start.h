#pragma once
#include "platform/host_only.h"
// SDL's video on the display the environment names, and on nothing else:
// a server that turns the connection away is asked again a few times, and
// a driver that would show nobody anything (SDL falls back to its
// off-screen stand-ins when the display refuses) counts as no display.
#include <string>

// A display is named (DISPLAY or WAYLAND_DISPLAY is set).
bool window_display_named();
// SDL_InitSubSystem(SDL_INIT_VIDEO) on that display, with a lost display
// then ending the run (window_display_loss.h); false with a one-line
// reason when it cannot be had. Each true is ended by SDL_QuitSubSystem.
bool window_video_start(std::string* error);
