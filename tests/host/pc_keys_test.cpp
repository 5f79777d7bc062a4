/*
 * Checks the tables that turn PC keys into what the BIOS puts in its keyboard buffer, a scan code
 * and a character. pc_keystroke goes from key and modifiers to that pair, and pc_key_for_ascii
 * goes back from a byte to a key. The two are tested against each other by sending bytes through
 * both. pc_key_named finds keys by name and is tested alone.
 */
#include "platform/host/pc_keys.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// The table below fills this by position. The name becomes part of the test's name, so it must be
// unique and made of letters and digits.
struct KeyCase {
  const char* name;
  PcKey key;
  unsigned modifiers;
  uint8_t scan;
  uint8_t character;
};

class PcKeystrokeTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PcKeystrokeTable, GivesTheBiosPair) {
  const KeyCase& c = GetParam();
  PcKeystroke k = pc_keystroke(c.key, c.modifiers);
  // Asserted first, as the pair means something only when the keystroke is pushed.
  ASSERT_TRUE(k.push);
  EXPECT_EQ(k.scan, c.scan);
  EXPECT_EQ(k.character, c.character);
}

// Shift and Caps Lock cancel out on letters, and Ctrl gives the letter's place in the alphabet, so
// Ctrl-Z is 26. A character of 0 marks a key known by its scan code alone. F1 to F10 have a run of
// ten codes for each modifier: 0x54 to 0x5D with Shift, 0x5E to 0x67 with Ctrl and 0x68 to 0x71
// with Alt. On the keypad digits Num Lock changes the character and not the scan code.
const KeyCase KEY_CASES[] = {
    {"a", PcKey::A, 0, 0x1E, 'a'},
    {"ShiftA", PcKey::A, PC_SHIFT, 0x1E, 'A'},
    {"CapsA", PcKey::A, PC_CAPS_LOCK, 0x1E, 'A'},
    {"CapsShiftA", PcKey::A, PC_CAPS_LOCK | PC_SHIFT, 0x1E, 'a'},
    {"CtrlA", PcKey::A, PC_CTRL, 0x1E, 1},
    {"AltA", PcKey::A, PC_ALT, 0x1E, 0},
    {"z", PcKey::Z, 0, 0x2C, 'z'},
    {"AltZ", PcKey::Z, PC_ALT, 0x2C, 0},
    {"CtrlZ", PcKey::Z, PC_CTRL, 0x2C, 26},
    {"m", PcKey::M, 0, 0x32, 'm'},
    {"q", PcKey::Q, 0, 0x10, 'q'},
    {"Digit1", PcKey::D1, 0, 0x02, '1'},
    {"Digit0", PcKey::D0, 0, 0x0B, '0'},
    {"ShiftDigit2", PcKey::D2, PC_SHIFT, 0x03, '@'},
    {"CtrlDigit2", PcKey::D2, PC_CTRL, 0x03, 0},
    {"AltDigit1", PcKey::D1, PC_ALT, 0x78, 0},
    {"Minus", PcKey::MINUS, 0, 0x0C, '-'},
    {"Equals", PcKey::EQUALS, 0, 0x0D, '='},
    {"ShiftEqualsIsPlus", PcKey::EQUALS, PC_SHIFT, 0x0D, '+'},
    {"Slash", PcKey::SLASH, 0, 0x35, '/'},
    {"ShiftBackslash", PcKey::BACKSLASH, PC_SHIFT, 0x2B, '|'},
    {"Space", PcKey::SPACE, 0, 0x39, ' '},
    {"Enter", PcKey::ENTER, 0, 0x1C, 13},
    {"CtrlEnter", PcKey::ENTER, PC_CTRL, 0x1C, 10},
    {"Esc", PcKey::ESC, 0, 0x01, 27},
    {"Backspace", PcKey::BACKSPACE, 0, 0x0E, 8},
    {"CtrlBackspace", PcKey::BACKSPACE, PC_CTRL, 0x0E, 127},
    {"Tab", PcKey::TAB, 0, 0x0F, 9},
    {"ShiftTab", PcKey::TAB, PC_SHIFT, 0x0F, 0},
    {"F1", PcKey::F1, 0, 0x3B, 0},
    {"F2", PcKey::F2, 0, 0x3C, 0},
    {"F10", PcKey::F10, 0, 0x44, 0},
    {"F11", PcKey::F11, 0, 0x85, 0},
    {"F12", PcKey::F12, 0, 0x86, 0},
    {"ShiftF1", PcKey::F1, PC_SHIFT, 0x54, 0},
    {"ShiftF10", PcKey::F10, PC_SHIFT, 0x5D, 0},
    {"CtrlF1", PcKey::F1, PC_CTRL, 0x5E, 0},
    {"CtrlF10", PcKey::F10, PC_CTRL, 0x67, 0},
    {"AltF1", PcKey::F1, PC_ALT, 0x68, 0},
    {"AltF10", PcKey::F10, PC_ALT, 0x71, 0},
    {"Home", PcKey::HOME, 0, 0x47, 0},
    {"Up", PcKey::UP, 0, 0x48, 0},
    {"ShiftUp", PcKey::UP, PC_SHIFT, 0x48, 0},
    {"PageUp", PcKey::PAGE_UP, 0, 0x49, 0},
    {"Left", PcKey::LEFT, 0, 0x4B, 0},
    {"Right", PcKey::RIGHT, 0, 0x4D, 0},
    {"End", PcKey::END, 0, 0x4F, 0},
    {"Down", PcKey::DOWN, 0, 0x50, 0},
    {"PageDown", PcKey::PAGE_DOWN, 0, 0x51, 0},
    {"Insert", PcKey::INSERT, 0, 0x52, 0},
    {"Delete", PcKey::DELETE, 0, 0x53, 0},
    {"CtrlLeft", PcKey::LEFT, PC_CTRL, 0x73, 0},
    {"Keypad8NumLockOff", PcKey::KP_8, 0, 0x48, 0},
    {"Keypad8NumLockOn", PcKey::KP_8, PC_NUM_LOCK, 0x48, '8'},
    {"Keypad8ShiftInvertsNumLock", PcKey::KP_8, PC_NUM_LOCK | PC_SHIFT, 0x48, 0},
    {"Keypad7NumLockOff", PcKey::KP_7, 0, 0x47, 0},
    {"Keypad3NumLockOff", PcKey::KP_3, 0, 0x51, 0},
    {"Keypad0NumLockOff", PcKey::KP_0, 0, 0x52, 0},
    {"KeypadPeriodNumLockOff", PcKey::KP_PERIOD, 0, 0x53, 0},
    {"KeypadPeriodNumLockOn", PcKey::KP_PERIOD, PC_NUM_LOCK, 0x53, '.'},
    {"KeypadPlus", PcKey::KP_PLUS, 0, 0x4E, '+'},
    {"KeypadMinus", PcKey::KP_MINUS, 0, 0x4A, '-'},
    {"KeypadStar", PcKey::KP_STAR, 0, 0x37, '*'},
    {"KeypadSlash", PcKey::KP_SLASH, 0, 0x35, '/'},
    {"KeypadPlusNumLockOn", PcKey::KP_PLUS, PC_NUM_LOCK, 0x4E, '+'},
    {"KeypadEnter", PcKey::KP_ENTER, 0, 0x1C, 13},
};

INSTANTIATE_TEST_SUITE_P(UsKeyboard, PcKeystrokeTable, ::testing::ValuesIn(KEY_CASES),
                         [](const auto& p) { return std::string(p.param.name); });

// Being ignored means neither a push nor a break request. The Break key without Ctrl is here too,
// which shows that the key alone does not ask for a break.
TEST(PcKeystroke, CombinationsTheBiosIgnoresPushNothing) {
  const std::pair<PcKey, unsigned> ignored[] = {
      {PcKey::D1, PC_CTRL},  {PcKey::EQUALS, PC_CTRL}, {PcKey::KP_5, 0},
      {PcKey::KP_8, PC_ALT}, {PcKey::NONE, 0},         {PcKey::BREAK, 0},
  };
  for (auto [key, modifiers] : ignored) {
    PcKeystroke k = pc_keystroke(key, modifiers);
    EXPECT_FALSE(k.push) << static_cast<int>(key) << " " << modifiers;
    EXPECT_FALSE(k.request_break) << static_cast<int>(key) << " " << modifiers;
  }
}

TEST(PcKeystroke, CtrlCPushesAndBreaksCtrlBreakOnlyBreaks) {
  PcKeystroke ctrl_c = pc_keystroke(PcKey::C, PC_CTRL);
  EXPECT_TRUE(ctrl_c.push);
  EXPECT_EQ(ctrl_c.scan, 0x2E);
  EXPECT_EQ(ctrl_c.character, 3);
  EXPECT_TRUE(ctrl_c.request_break);

  PcKeystroke ctrl_break = pc_keystroke(PcKey::BREAK, PC_CTRL);
  EXPECT_FALSE(ctrl_break.push);
  EXPECT_TRUE(ctrl_break.request_break);

  // The request needs Ctrl and C without Alt.
  EXPECT_FALSE(pc_keystroke(PcKey::C, 0).request_break);
  EXPECT_FALSE(pc_keystroke(PcKey::C, PC_ALT | PC_CTRL).request_break);
}

// Every printable ASCII character, typed the US way, gives itself back.
TEST(PcKeyForAscii, EveryPrintableCharacterRoundTrips) {
  // Stops at 126, since 127 is a control code and is tested below.
  for (int c = 32; c < 127; ++c) {
    PcKey key;
    unsigned modifiers;
    // Asserted, because key and modifiers are not set beforehand and may not be read after a
    // failure.
    ASSERT_TRUE(pc_key_for_ascii(static_cast<uint8_t>(c), &key, &modifiers)) << c;
    PcKeystroke k = pc_keystroke(key, modifiers);
    ASSERT_TRUE(k.push) << c;
    EXPECT_EQ(k.character, c) << c;
    EXPECT_NE(k.scan, 0) << c;
  }
}

// Enter, Tab and Esc win over the Ctrl letters with the same codes, so 13 gives scan 0x1C. Byte 8
// is Ctrl-H (scan 0x23), while 127 is the Backspace key and so comes back as character 8. Byte 0
// is Ctrl-2, which is pushed although its character is 0.
TEST(PcKeyForAscii, ControlCodesAreCtrlKeys) {
  struct Case {
    uint8_t byte;
    uint8_t scan, character;
  };
  const Case cases[] = {
      {13, 0x1C, 13}, {10, 0x1C, 10}, {9, 0x0F, 9},   {27, 0x01, 27}, {127, 0x0E, 8},
      {1, 0x1E, 1},   {3, 0x2E, 3},   {8, 0x23, 8},   {26, 0x2C, 26}, {0, 0x03, 0},
      {28, 0x2B, 28}, {29, 0x1B, 29}, {30, 0x07, 30}, {31, 0x0C, 31},
  };
  for (const Case& c : cases) {
    PcKey key;
    unsigned modifiers;
    ASSERT_TRUE(pc_key_for_ascii(c.byte, &key, &modifiers)) << int(c.byte);
    PcKeystroke k = pc_keystroke(key, modifiers);
    ASSERT_TRUE(k.push) << int(c.byte);
    EXPECT_EQ(k.scan, c.scan) << int(c.byte);
    EXPECT_EQ(k.character, c.character) << int(c.byte);
  }
  PcKey key;
  unsigned modifiers;
  // Bytes from 0x80 up lie outside ASCII and have no key.
  EXPECT_FALSE(pc_key_for_ascii(0x80, &key, &modifiers));
  EXPECT_FALSE(pc_key_for_ascii(0xFF, &key, &modifiers));
}

TEST(PcKeyNamed, NamesTheKeysInAnyCaseAndNothingElse) {
  const std::pair<const char*, PcKey> named[] = {
      {"ENTER", PcKey::ENTER},  {"bksp", PcKey::BACKSPACE}, {"F12", PcKey::F12},
      {"PgUp", PcKey::PAGE_UP}, {"DEL", PcKey::DELETE},     {"left", PcKey::LEFT},
  };
  for (const auto& [name, key] : named) EXPECT_EQ(pc_key_named(name), key) << name;
  // The whole name must match, so a shortened name or a trailing space fails, and a single letter
  // is not a key name. The last one starts with 0xC5, which is 'E' with its top bit set: ignoring
  // case must not go as far as ignoring that bit.
  for (const char* other : {"", "F13", "F0", "ENTER ", "ENTE", "PAGE_UP", "a", "\xC5NTER"})
    EXPECT_EQ(pc_key_named(other), PcKey::NONE) << other;
}

}  // namespace
