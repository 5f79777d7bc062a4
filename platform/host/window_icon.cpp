#include "platform/host/window_icon.h"

#include <SDL.h>

void window_set_icon(SDL_Window* window) {
  // SDL only reads the pixels while it sets the icon.
  void* pixels = const_cast<unsigned char*>(WINDOW_ICON_RGBA);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      pixels, WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, WINDOW_ICON_CHANNELS * 8,
      WINDOW_ICON_SIZE * WINDOW_ICON_CHANNELS, SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;  // a window without its icon still works
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}
