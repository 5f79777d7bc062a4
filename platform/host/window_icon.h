#pragma once
#include "platform/host_only.h"
// The program's icon on its window: the icon's own pixels, drawn at build
// time from the same shapes as the installed icons.
struct SDL_Window;

constexpr int WINDOW_ICON_SIZE = 64;
constexpr int WINDOW_ICON_CHANNELS = 4;  // RGBA, straight alpha
extern const unsigned char
    WINDOW_ICON_RGBA[WINDOW_ICON_SIZE * WINDOW_ICON_SIZE * WINDOW_ICON_CHANNELS];

void window_set_icon(SDL_Window* window);
