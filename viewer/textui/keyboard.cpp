#include "viewer/textui/keyboard.h"

#include "platform/bios/keyboard_bios.h"
#include "platform/dos/dos.h"

KeyCode read_key() {
  const uint16_t key = bios_read_key();
  const uint8_t character = static_cast<uint8_t>(key & 0xFF);
  if (character != 0) return character;
  return static_cast<KeyCode>(256 + (key >> 8));
}

bool key_waiting() { return dos_input_status(); }

KeyCode to_upper_ascii(KeyCode key) {
  if (key >= 'a' && key <= 'z') return static_cast<KeyCode>(key - 32);
  return key;
}
