#pragma once
#include "platform/host_only.h"
// The keys of a US PC keyboard and the (scan code, character) pairs that the
// BIOS keystroke service hands out for them, shared by the window and the
// terminal backends.
#include <cstdint>
#include <string_view>

enum class PcKey : uint8_t {
  NONE,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  D1,
  D2,
  D3,
  D4,
  D5,
  D6,
  D7,
  D8,
  D9,
  D0,
  MINUS,
  EQUALS,
  LEFT_BRACKET,
  RIGHT_BRACKET,
  SEMICOLON,
  APOSTROPHE,
  GRAVE,
  BACKSLASH,
  COMMA,
  PERIOD,
  SLASH,
  SPACE,
  ENTER,
  ESC,
  BACKSPACE,
  TAB,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  // The grey cluster beside the keypad; Num Lock does not touch these.
  HOME,
  UP,
  PAGE_UP,
  LEFT,
  RIGHT,
  END,
  DOWN,
  PAGE_DOWN,
  INSERT,
  DELETE,
  // The numeric keypad: digits with Num Lock on (or Shift), movement without.
  KP_0,
  KP_1,
  KP_2,
  KP_3,
  KP_4,
  KP_5,
  KP_6,
  KP_7,
  KP_8,
  KP_9,
  KP_PERIOD,
  KP_PLUS,
  KP_MINUS,
  KP_STAR,
  KP_SLASH,
  KP_ENTER,
  BREAK,  // Ctrl+Pause
  COUNT
};

enum : unsigned {
  PC_SHIFT = 1,
  PC_CTRL = 2,
  PC_ALT = 4,
  PC_NUM_LOCK = 8,
  PC_CAPS_LOCK = 16,
};

struct PcKeystroke {
  bool push = false;  // a pair goes into the keystroke buffer
  uint8_t scan = 0;
  uint8_t character = 0;
  bool request_break = false;  // Ctrl+C and Ctrl+Break
};

// What the BIOS delivers for `key` with the `PC_*` modifiers held.
// Combinations the BIOS ignores give push = false.
PcKeystroke pc_keystroke(PcKey key, unsigned modifiers);

// The key and Shift/Ctrl state a US keyboard types the byte `c` with
// (printable ASCII, and control codes as Ctrl+letter and friends). False for
// bytes no single key gives.
bool pc_key_for_ascii(uint8_t c, PcKey* key, unsigned* modifiers);

// The key a script names: ENTER, ESC, SPACE, TAB, BKSP, F1 to F12, UP, DOWN,
// LEFT, RIGHT, HOME, END, PGUP, PGDN, INS or DEL, in any case; NONE for any
// other name.
PcKey pc_key_named(std::string_view name);

// Hands the keystroke to the keyboard buffer and the break request.
void pc_deliver(const PcKeystroke& keystroke);
