/*
 * Checks how an SDL key press becomes a PC BIOS keystroke, a scan code with a character.
 * window_pc_key and window_pc_modifiers translate what SDL reports, and pc_keystroke joins the two
 * results. One test walks a table of keys that push a pair, the other covers Ctrl with Pause and
 * modifier keys on their own.
 */
#include "platform/host/window_keys.h"

#include <gtest/gtest.h>

namespace {

struct WindowKeyCase {
  SDL_Keycode keycode;
  SDL_Scancode scancode;
  Uint16 sdl_modifiers;
  // A character of 0 marks a keystroke known by its scan code alone, such as F1 or the A key with
  // the right Alt.
  uint8_t scan, character;
};

TEST(WindowKeys, SdlKeysGiveTheBiosPairs) {
  const WindowKeyCase cases[] = {
      {SDLK_a, SDL_SCANCODE_A, 0, 0x1E, 'a'},
      {SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E, 'A'},
      {SDLK_a, SDL_SCANCODE_A, KMOD_CAPS, 0x1E, 'A'},
      {SDLK_a, SDL_SCANCODE_A, KMOD_RALT, 0x1E, 0},
      {SDLK_c, SDL_SCANCODE_C, KMOD_RCTRL, 0x2E, 3},
      {SDLK_0, SDL_SCANCODE_0, 0, 0x0B, '0'},
      {SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_SHIFT, 0x0D, '+'},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 0, 0x1C, 13},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, 0x01, 27},
      {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, 0x0E, 8},
      {SDLK_F1, SDL_SCANCODE_F1, 0, 0x3B, 0},
      {SDLK_F10, SDL_SCANCODE_F10, 0, 0x44, 0},
      {SDLK_F12, SDL_SCANCODE_F12, 0, 0x86, 0},
      {SDLK_F1, SDL_SCANCODE_F1, KMOD_LSHIFT, 0x54, 0},
      {SDLK_UP, SDL_SCANCODE_UP, 0, 0x48, 0},
      {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0, 0x51, 0},
      {SDLK_DELETE, SDL_SCANCODE_DELETE, 0, 0x53, 0},
      {SDLK_KP_8, SDL_SCANCODE_KP_8, 0, 0x48, 0},
      {SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM, 0x48, '8'},
      {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, 0x4E, '+'},
      {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0, 0x4A, '-'},
      {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 0, 0x37, '*'},
      {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 0, 0x35, '/'},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0, 0x1C, 13},
      // A layout's own letter on the US [ key acts as that key.
      {0xFC, SDL_SCANCODE_LEFTBRACKET, 0, 0x1A, '['},
  };
  for (const WindowKeyCase& c : cases) {
    PcKeystroke k =
        pc_keystroke(window_pc_key(c.keycode, c.scancode), window_pc_modifiers(c.sdl_modifiers));
    // A row that pushes nothing ends the test, since its pair would have no meaning; a wrong pair
    // is noted and the later rows still run.
    ASSERT_TRUE(k.push) << SDL_GetKeyName(c.keycode) << " " << c.sdl_modifiers;
    EXPECT_EQ(k.scan, c.scan) << SDL_GetKeyName(c.keycode) << " " << c.sdl_modifiers;
    EXPECT_EQ(k.character, c.character) << SDL_GetKeyName(c.keycode) << " " << c.sdl_modifiers;
  }
}

TEST(WindowKeys, CtrlPauseIsBreakAndBareModifiersAreNoKeys) {
  PcKeystroke brk =
      pc_keystroke(window_pc_key(SDLK_PAUSE, SDL_SCANCODE_PAUSE), window_pc_modifiers(KMOD_LCTRL));
  // A break is asked for in place of a keystroke, so both flags are checked.
  EXPECT_TRUE(brk.request_break);
  EXPECT_FALSE(brk.push);
  for (SDL_Keycode k : {SDLK_LSHIFT, SDLK_RCTRL, SDLK_LALT, SDLK_CAPSLOCK, SDLK_NUMLOCKCLEAR}) {
    EXPECT_EQ(window_pc_key(k, SDL_GetScancodeFromKey(k)), PcKey::NONE) << SDL_GetKeyName(k);
  }
}

}  // namespace
