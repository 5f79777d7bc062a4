#include "viewer/textui/keyboard.h"

#include <gtest/gtest.h>

#include "platform/devices/keyboard.h"
#include "tests/support/test_machine.h"

namespace {

TEST(Keyboard, ReadKeyFoldsScanAndCharacterCodes) {
  TestMachine machine;
  struct Case {
    uint8_t scan, character;
    KeyCode expected;
  };
  const Case cases[] = {
      {0x1E, 'a', 97},        // a
      {0x1E, 'A', 65},        // Shift+A
      {0x3B, 0, KEY_F1},      // F1
      {0x48, 0, KEY_UP},      // keypad up, Num Lock off
      {0x53, 0, KEY_DEL},     // Del
      {0x4E, '+', '+'},       // keypad plus gives the same character as the main key
      {0x1C, 13, KEY_ENTER},  // Enter
      {0x01, 27, KEY_ESC},    // Esc
      {0x54, 0, 0x154},       // Shift+F1: another scan code, no known key
  };
  for (const auto& c : cases) keyboard_push(c.scan, c.character);
  for (const auto& c : cases) EXPECT_EQ(read_key(), c.expected) << int{c.scan};
  EXPECT_FALSE(keyboard_has_key());
}

TEST(Keyboard, KeyWaitingLeavesTheKeyInTheBuffer) {
  TestMachine machine;
  keyboard_set_exhausted_query([] { return false; });  // a person could still type
  EXPECT_FALSE(key_waiting());
  keyboard_push(0x44, 0);
  EXPECT_TRUE(key_waiting());
  EXPECT_TRUE(key_waiting());
  EXPECT_EQ(read_key(), KEY_F10);
  EXPECT_FALSE(key_waiting());
}

TEST(Keyboard, ToUpperAsciiChangesOnlyLowerCaseLetters) {
  const KeyCode cases[][2] = {{'a', 'A'}, {'z', 'Z'}, {'c', 'C'},       {'`', '`'},
                              {'{', '{'}, {'A', 'A'}, {KEY_F1, KEY_F1}, {0x161, 0x161}};
  for (const auto& c : cases) EXPECT_EQ(to_upper_ascii(c[0]), c[1]) << c[0];
}

}  // namespace
