#include "viewer/textui/keyboard.h"

#include "platform/bios/keyboard_bios.h"
#include "platform/dos/dos.h"

namespace {
// A BIOS keystroke: scan code in the high byte, character in the low one.
constexpr uint16_t CHARACTER_MASK = 0xFF;
constexpr int SCAN_SHIFT = 8;
// Keys without a character are numbered after the 256 characters.
constexpr KeyCode EXTENDED_KEY_BASE = 256;
constexpr KeyCode ASCII_CASE_DIFFERENCE = 'a' - 'A';
}  // namespace

KeyCode read_key() {
  const uint16_t key = bios_read_key();
  const uint8_t character = static_cast<uint8_t>(key & CHARACTER_MASK);
  if (character != 0) return character;
  return static_cast<KeyCode>(EXTENDED_KEY_BASE + (key >> SCAN_SHIFT));
}

bool key_waiting() { return dos_input_status(); }

KeyCode to_upper_ascii(KeyCode key) {
  if (key >= 'a' && key <= 'z') return static_cast<KeyCode>(key - ASCII_CASE_DIFFERENCE);
  return key;
}
