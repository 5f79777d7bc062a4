/*
 * Turns SDL key codes, scancodes and modifier state into those of a US PC keyboard. A key is
 * looked up by the layout's key code first and by its physical place only when that finds nothing.
 * Both lookups use offsets for runs of neighbouring keys and a switch for the rest, and give
 * PcKey::NONE for a key they don't list. No state is kept between calls.
 */
#include "platform/host/window_keys.h"

namespace {

// Relies on PcKey listing each run (A to Z, D1 to D9, F1 to F12, KP_1 to KP_9) without gaps and in
// SDL's order: SDLK_c - SDLK_a is 2, so the result is two past A.
PcKey offset_key(PcKey first, int i) { return static_cast<PcKey>(static_cast<int>(first) + i); }

PcKey key_for_keycode(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return offset_key(PcKey::A, k - SDLK_a);
  if (k >= SDLK_1 && k <= SDLK_9) return offset_key(PcKey::D1, k - SDLK_1);
  if (k >= SDLK_F1 && k <= SDLK_F12) return offset_key(PcKey::F1, k - SDLK_F1);
  // SDL numbers keypad 0 after keypad 9, so it falls outside this run and has its own case below.
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return offset_key(PcKey::KP_1, k - SDLK_KP_1);
  switch (k) {
    case SDLK_0:
      return PcKey::D0;
    case SDLK_MINUS:
      return PcKey::MINUS;
    case SDLK_EQUALS:
      return PcKey::EQUALS;
    case SDLK_LEFTBRACKET:
      return PcKey::LEFT_BRACKET;
    case SDLK_RIGHTBRACKET:
      return PcKey::RIGHT_BRACKET;
    case SDLK_SEMICOLON:
      return PcKey::SEMICOLON;
    case SDLK_QUOTE:
      return PcKey::APOSTROPHE;
    case SDLK_BACKQUOTE:
      return PcKey::GRAVE;
    case SDLK_BACKSLASH:
      return PcKey::BACKSLASH;
    case SDLK_COMMA:
      return PcKey::COMMA;
    case SDLK_PERIOD:
      return PcKey::PERIOD;
    case SDLK_SLASH:
      return PcKey::SLASH;
    case SDLK_SPACE:
      return PcKey::SPACE;
    case SDLK_RETURN:
      return PcKey::ENTER;
    case SDLK_ESCAPE:
      return PcKey::ESC;
    case SDLK_BACKSPACE:
      return PcKey::BACKSPACE;
    case SDLK_TAB:
      return PcKey::TAB;
    case SDLK_HOME:
      return PcKey::HOME;
    case SDLK_UP:
      return PcKey::UP;
    case SDLK_PAGEUP:
      return PcKey::PAGE_UP;
    case SDLK_LEFT:
      return PcKey::LEFT;
    case SDLK_RIGHT:
      return PcKey::RIGHT;
    case SDLK_END:
      return PcKey::END;
    case SDLK_DOWN:
      return PcKey::DOWN;
    case SDLK_PAGEDOWN:
      return PcKey::PAGE_DOWN;
    case SDLK_INSERT:
      return PcKey::INSERT;
    case SDLK_DELETE:
      return PcKey::DELETE;
    case SDLK_KP_0:
      return PcKey::KP_0;
    case SDLK_KP_PERIOD:
      return PcKey::KP_PERIOD;
    case SDLK_KP_PLUS:
      return PcKey::KP_PLUS;
    case SDLK_KP_MINUS:
      return PcKey::KP_MINUS;
    case SDLK_KP_MULTIPLY:
      return PcKey::KP_STAR;
    case SDLK_KP_DIVIDE:
      return PcKey::KP_SLASH;
    case SDLK_KP_ENTER:
      return PcKey::KP_ENTER;
    case SDLK_PAUSE:
      return PcKey::BREAK;
    default:
      return PcKey::NONE;
  }
}

// Keys whose layout gives a character a US keyboard lacks (an umlaut, say)
// still act as the US key in the same place.
PcKey key_for_scancode(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return offset_key(PcKey::A, s - SDL_SCANCODE_A);
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return offset_key(PcKey::D1, s - SDL_SCANCODE_1);
  switch (s) {
    case SDL_SCANCODE_0:
      return PcKey::D0;
    case SDL_SCANCODE_MINUS:
      return PcKey::MINUS;
    case SDL_SCANCODE_EQUALS:
      return PcKey::EQUALS;
    case SDL_SCANCODE_LEFTBRACKET:
      return PcKey::LEFT_BRACKET;
    case SDL_SCANCODE_RIGHTBRACKET:
      return PcKey::RIGHT_BRACKET;
    case SDL_SCANCODE_BACKSLASH:
    // ISO keyboards can send this code for the key that is backslash on a US one.
    case SDL_SCANCODE_NONUSHASH:
      return PcKey::BACKSLASH;
    case SDL_SCANCODE_SEMICOLON:
      return PcKey::SEMICOLON;
    case SDL_SCANCODE_APOSTROPHE:
      return PcKey::APOSTROPHE;
    case SDL_SCANCODE_GRAVE:
      return PcKey::GRAVE;
    case SDL_SCANCODE_COMMA:
      return PcKey::COMMA;
    case SDL_SCANCODE_PERIOD:
      return PcKey::PERIOD;
    case SDL_SCANCODE_SLASH:
      return PcKey::SLASH;
    case SDL_SCANCODE_PAUSE:
      return PcKey::BREAK;
    default:
      return PcKey::NONE;
  }
}

}  // namespace

// On a German layout the key printed Z sits in the US Y place and still gives Z, by its key code;
// the one printed Ö has no key code above, so its scancode gives SEMICOLON.
PcKey window_pc_key(SDL_Keycode keycode, SDL_Scancode scancode) {
  PcKey key = key_for_keycode(keycode);
  return key != PcKey::NONE ? key : key_for_scancode(scancode);
}

// SDL's masks cover the left and right key together, so either Shift sets the one PC_SHIFT bit.
unsigned window_pc_modifiers(Uint16 m) {
  unsigned out = 0;
  if (m & KMOD_SHIFT) out |= PC_SHIFT;
  if (m & KMOD_CTRL) out |= PC_CTRL;
  if (m & KMOD_ALT) out |= PC_ALT;
  // Num Lock has to go along because SDL's keypad key codes are the same with it on or off.
  if (m & KMOD_NUM) out |= PC_NUM_LOCK;
  if (m & KMOD_CAPS) out |= PC_CAPS_LOCK;
  return out;
}
