#pragma once
#include "platform/host_only.h"
// SDL key events as keys of a US PC keyboard.
#include <SDL.h>

#include "platform/host/pc_keys.h"

// The PC key for an SDL key: by the layout's key code where it names one
// (so a letter is the letter printed on the key), else by the key's place.
PcKey window_pc_key(SDL_Keycode keycode, SDL_Scancode scancode);
// PC_* modifiers for SDL's modifier state.
unsigned window_pc_modifiers(Uint16 sdl_modifiers);
