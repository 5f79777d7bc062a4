/*
 * Gives keystrokes one number space, so a single switch can tell characters from keys such as the
 * arrows, whose codes lie above 255 and cannot collide with a character.
 */
#pragma once
#include <cstdint>

// The character code of a keystroke, or 256 + its scan code when it has none.
using KeyCode = uint16_t;
constexpr KeyCode KEY_ENTER = 13;
constexpr KeyCode KEY_ESC = 27;
constexpr KeyCode KEY_SPACE = 32;
// F1 has scan code 0x3B, hence 0x100 + 0x3B.
constexpr KeyCode KEY_F1 = 0x13B;
constexpr KeyCode KEY_F2 = 0x13C;
constexpr KeyCode KEY_F3 = 0x13D;
constexpr KeyCode KEY_F4 = 0x13E;
constexpr KeyCode KEY_F6 = 0x140;
constexpr KeyCode KEY_F9 = 0x143;
constexpr KeyCode KEY_F10 = 0x144;
constexpr KeyCode KEY_HOME = 0x147;
constexpr KeyCode KEY_UP = 0x148;
constexpr KeyCode KEY_PGUP = 0x149;
constexpr KeyCode KEY_LEFT = 0x14B;
constexpr KeyCode KEY_RIGHT = 0x14D;
constexpr KeyCode KEY_END = 0x14F;
constexpr KeyCode KEY_DOWN = 0x150;
constexpr KeyCode KEY_PGDN = 0x151;
constexpr KeyCode KEY_DEL = 0x153;

KeyCode read_key();
bool key_waiting();
KeyCode to_upper_ascii(KeyCode key);
