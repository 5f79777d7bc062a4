/*
 * A script is text that becomes a list of commands, and these run against the emulated machine as
 * its clock moves. The tests take the stages in turn: key names to key codes, text to commands
 * with their line numbers, then runs. Starting a script only sets it up; its commands are carried
 * out inside safe_point and delay. The running script and the keyboard buffer are reached through
 * free functions, so a test needs a TestMachine first and a script_reset at the end.
 */
#include "platform/host/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/devices/keyboard.h"
#include "platform/machine/clock.h"
#include "platform/machine/delay.h"
#include "platform/machine/machine.h"
#include "tests/support/test_machine.h"

TEST(ScriptKeys, AsAUsKeyboardDeliversThem) {
  // A key is a scan code and a character, with 0 for keys that have none. Shifted characters share
  // the scan code of their key: + and = are both 0x0D, a and A both 0x1E.
  struct Case {
    const char* name;
    ScriptKey key;
  } cases[] = {
      {"F1", {0x3B, 0}},   {"F10", {0x44, 0}},    {"F12", {0x86, 0}}, {"ENTER", {0x1C, 13}},
      {"esc", {0x01, 27}}, {"SPACE", {0x39, 32}}, {"TAB", {0x0F, 9}}, {"BKSP", {0x0E, 8}},
      {"UP", {0x48, 0}},   {"PGDN", {0x51, 0}},   {"DEL", {0x53, 0}}, {"a", {0x1E, 97}},
      {"A", {0x1E, 65}},   {"+", {0x0D, 43}},     {"=", {0x0D, 61}},  {"-", {0x0C, 45}},
      {"*", {0x09, 42}},   {"/", {0x35, 47}},     {"0", {0x0B, 48}},  {"#", {0x04, 35}},
      {"~", {0x29, 126}},  {"m", {0x32, 109}},
  };
  for (const Case& c : cases) {
    ScriptKey k;
    ASSERT_TRUE(script_key_for_name(c.name, k)) << c.name;
    EXPECT_EQ(k, c.key) << c.name;
  }
  ScriptKey k;
  for (const char* bad : {"F13", "ENTERX", "", "ab"})
    EXPECT_FALSE(script_key_for_name(bad, k)) << bad;
  // Tab can be pressed by name but not typed as a character, and bytes beyond ASCII have no key.
  EXPECT_FALSE(script_key_for_char('\t', k));
  EXPECT_FALSE(script_key_for_char('\x80', k));
}

TEST(ScriptParse, CommandsCommentsAndText) {
  Script s;
  std::string error;
  ASSERT_TRUE(
      parse_script("# a comment\r\n\n  wait 250\nkey F1 ENTER a\ntype Hi there \n"
                   "dump-text out/screen.txt\ndump-attr a.txt\ndump-png p.png\ndump-dac d.txt\n   "
                   "# indented\nquit",
                   s, error))
      << error;
  ASSERT_EQ(s.commands.size(), 8u);
  EXPECT_EQ(s.commands[0].op, ScriptOp::WAIT);
  EXPECT_EQ(s.commands[0].ms, 250u);
  EXPECT_EQ(s.commands[0].line, 3);
  EXPECT_EQ(s.commands[1].keys, (std::vector<ScriptKey>{{0x3B, 0}, {0x1C, 13}, {0x1E, 'a'}}));
  // type keeps inner and trailing blanks as Space keys.
  const auto& typed = s.commands[2].keys;
  // "Hi there " is nine keys, the last being the blank before the line end.
  ASSERT_EQ(typed.size(), 9u);
  EXPECT_EQ(typed[0], (ScriptKey{0x23, 'H'}));
  EXPECT_EQ(typed[2], (ScriptKey{0x39, ' '}));
  EXPECT_EQ(typed[8], (ScriptKey{0x39, ' '}));
  EXPECT_EQ(s.commands[3].op, ScriptOp::DUMP_TEXT);
  EXPECT_EQ(s.commands[3].path, "out/screen.txt");
  EXPECT_EQ(s.commands[4].op, ScriptOp::DUMP_ATTR);
  EXPECT_EQ(s.commands[5].op, ScriptOp::DUMP_PNG);
  EXPECT_EQ(s.commands[6].op, ScriptOp::DUMP_DAC);
  EXPECT_EQ(s.commands[7].op, ScriptOp::QUIT);
  EXPECT_EQ(s.commands[7].line, 11);
}

TEST(ScriptParse, ErrorsGiveTheLine) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"wait\n", "1: "},
      {"wait 1.5\n", "1: "},
      {"wait -3\n", "1: "},
      {"\n\nkey F13\n", "3: "},
      {"key\n", "1: "},
      {"type\n", "1: "},
      {"dump-png\n", "1: "},
      {"quit now\n", "1: "},
      {"press ENTER\n", "1: "},
      {"wait 1\nWAIT 1\n", "2: "},
      {"type caf\xc3\xa9\n", "1: "},
  };
  for (const Case& c : cases) {
    Script s;
    std::string error;
    EXPECT_FALSE(parse_script(c.text, s, error)) << c.text;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the line number.
    EXPECT_EQ(error.rfind(c.want, 0), 0u) << c.text << " -> " << error;
  }
}

namespace {
Script parsed(const char* text) {
  Script s;
  std::string error;
  EXPECT_TRUE(parse_script(text, s, error)) << error;
  return s;
}
}  // namespace

TEST(ScriptRun, KeysArriveAfterWaitsInMachineTime) {
  TestMachine m;
  Nanos t0 = clock_now();
  script_start(parsed("key a\nwait 100\nkey ENTER\nwait 0\nkey b\n"), "test");
  EXPECT_FALSE(script_finished());
  safe_point();
  EXPECT_EQ(keyboard_buffered(), 1);
  // One millisecond short of the wait, so ENTER must not have come yet.
  delay(99);
  EXPECT_EQ(keyboard_buffered(), 1);
  EXPECT_FALSE(script_finished());
  delay(1);
  EXPECT_EQ(clock_now() - t0, 100 * NS_PER_MS + NS_PER_US);
  // The last millisecond releases ENTER, and as wait 0 takes no time, b follows at once.
  EXPECT_EQ(keyboard_buffered(), 3);
  EXPECT_TRUE(script_finished());
  // The high byte is the scan code and the low byte the character: 0x1E and 0x61 for a.
  EXPECT_EQ(keyboard_pop(), 0x1E61);
  EXPECT_EQ(keyboard_pop(), 0x1C0D);
  EXPECT_EQ(keyboard_pop(), 0x3062);
  script_reset();
}

TEST(ScriptRun, TextLongerThanTheBufferWaitsForRoom) {
  TestMachine m;
  std::string text = "type abcdefghijklmnopqrstuvwxyz\n";
  script_start(parsed(text.c_str()), "test");
  safe_point();
  EXPECT_EQ(keyboard_buffered(), KEYBOARD_BUFFER_SIZE);
  std::string got;
  // Taking out five keys makes room for five more. The full buffer held 15, so 20 letters have
  // come through after the next delay, and the last six need another round.
  for (int i = 0; i < 5; ++i) got += static_cast<char>(keyboard_pop() & 0xFF);
  delay(50);
  EXPECT_FALSE(script_finished());
  while (keyboard_has_key()) got += static_cast<char>(keyboard_pop() & 0xFF);
  EXPECT_EQ(got, "abcdefghijklmnopqrst");  // the rest waits for more room
  delay(50);
  EXPECT_TRUE(script_finished());
  while (keyboard_has_key()) got += static_cast<char>(keyboard_pop() & 0xFF);
  EXPECT_EQ(got, "abcdefghijklmnopqrstuvwxyz");
  script_reset();
}

TEST(ScriptRun, QuitSwitchesOffAtItsMoment) {
  TestMachine m;
  Nanos t0 = clock_now();
  script_start(parsed("wait 500\nquit\nkey a\n"), "test");
  // The delay is cut off by the exception at 500 ms, and the key after quit is never pressed.
  EXPECT_THROW(delay(1000), MachinePowerOff);
  EXPECT_EQ(clock_now() - t0, 500 * NS_PER_MS);
  EXPECT_EQ(keyboard_buffered(), 0);
  script_reset();
}

TEST(ScriptRun, DumpsWriteFilesAndAFailedDumpDoesNotStopTheScript) {
  TestMachine m;
  bios_set_cursor_position(0, 0);
  for (char c : std::string("HELLO")) bios_teletype(static_cast<uint8_t>(c), 7);
  std::string text = "dump-text /no/such/dir/x.txt\ndump-text " + m.host_path("screen.txt") +
                     "\ndump-dac " + m.host_path("dac.txt") + "\n";
  // Capturing begins before the script starts, so that its error message is caught. The name given
  // to script_start is the message's prefix.
  testing::internal::CaptureStderr();
  script_start(parsed(text.c_str()), "zmtest");
  safe_point();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "zmtest: script: cannot write /no/such/dir/x.txt\n");
  EXPECT_TRUE(script_finished());
  std::string screen = m.read_file("screen.txt");
  EXPECT_EQ(screen.rfind("HELLO", 0), 0u) << screen.substr(0, 80);
  std::string dac = m.read_file("dac.txt");
  // One line for each of the 256 DAC colours.
  EXPECT_EQ(std::count(dac.begin(), dac.end(), '\n'), 256);
  script_reset();
}
