/*
 * Feeds raw terminal bytes to a TerminalKeyDecoder and compares the key presses that come out. The
 * decoder holds an unfinished sequence between feeds, so bytes may arrive in any split; a flush
 * stands for the pause that settles what an unfinished one meant. The table covers sequences that
 * give a single key, and the tests after it cover state: waiting, splitting, order, flushing and
 * recovery from input that is no key.
 */
#include "platform/host/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Starts with a fresh decoder on each call, so no state leaks between cases. Without flush, an
// unfinished sequence at the end stays in the decoder and is missing from the result.
std::vector<TerminalKeyPress> decode(const std::string& bytes, bool flush = false) {
  TerminalKeyDecoder decoder;
  std::vector<TerminalKeyPress> out;
  terminal_keys_feed(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  if (flush) terminal_keys_flush(decoder, out);
  return out;
}

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
// The bytes end at the first NUL, so a sequence with a NUL in it can't be listed here.
struct SequenceCase {
  const char* name;
  const char* bytes;
  PcKey key;
  unsigned modifiers;
};

class EscapeSequenceTable : public ::testing::TestWithParam<SequenceCase> {};

// No flush here: the sequence must be complete on its own last byte. The size is asserted first
// because keys[0] must exist.
TEST_P(EscapeSequenceTable, DecodesToOneKey) {
  const SequenceCase& c = GetParam();
  std::vector<TerminalKeyPress> keys = decode(c.bytes);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].key, c.key);
  EXPECT_EQ(keys[0].modifiers, c.modifiers);
}

// A modifier parameter is 1 plus a bit mask of Shift 1, Alt 2 and Ctrl 4: in "1;6C" the 6 is 1 + 1
// + 4, Ctrl with Shift. The numbers before "~" have gaps, F5 being 15 and F6 17, so they can't be
// worked out by adding. The Linux console's second "[" is what keeps its F1 apart from Up, as both
// end in A.
const SequenceCase SEQUENCE_CASES[] = {
    {"Up", "\x1b[A", PcKey::UP, 0},
    {"Down", "\x1b[B", PcKey::DOWN, 0},
    {"Right", "\x1b[C", PcKey::RIGHT, 0},
    {"Left", "\x1b[D", PcKey::LEFT, 0},
    {"UpApplication", "\x1bOA", PcKey::UP, 0},
    {"LeftApplication", "\x1bOD", PcKey::LEFT, 0},
    {"HomeCsi", "\x1b[H", PcKey::HOME, 0},
    {"EndCsi", "\x1b[F", PcKey::END, 0},
    {"HomeSs3", "\x1bOH", PcKey::HOME, 0},
    {"EndSs3", "\x1bOF", PcKey::END, 0},
    {"HomeTilde1", "\x1b[1~", PcKey::HOME, 0},
    {"EndTilde4", "\x1b[4~", PcKey::END, 0},
    {"HomeTilde7", "\x1b[7~", PcKey::HOME, 0},
    {"EndTilde8", "\x1b[8~", PcKey::END, 0},
    {"Insert", "\x1b[2~", PcKey::INSERT, 0},
    {"Delete", "\x1b[3~", PcKey::DELETE, 0},
    {"PageUp", "\x1b[5~", PcKey::PAGE_UP, 0},
    {"PageDown", "\x1b[6~", PcKey::PAGE_DOWN, 0},
    {"F1Ss3", "\x1bOP", PcKey::F1, 0},
    {"F2Ss3", "\x1bOQ", PcKey::F2, 0},
    {"F3Ss3", "\x1bOR", PcKey::F3, 0},
    {"F4Ss3", "\x1bOS", PcKey::F4, 0},
    {"F1Tilde", "\x1b[11~", PcKey::F1, 0},
    {"F4Tilde", "\x1b[14~", PcKey::F4, 0},
    {"F5", "\x1b[15~", PcKey::F5, 0},
    {"F6", "\x1b[17~", PcKey::F6, 0},
    {"F9", "\x1b[20~", PcKey::F9, 0},
    {"F10", "\x1b[21~", PcKey::F10, 0},
    {"F11", "\x1b[23~", PcKey::F11, 0},
    {"F12", "\x1b[24~", PcKey::F12, 0},
    {"F1LinuxConsole", "\x1b[[A", PcKey::F1, 0},
    {"F5LinuxConsole", "\x1b[[E", PcKey::F5, 0},
    {"ShiftF1", "\x1b[1;2P", PcKey::F1, PC_SHIFT},
    {"CtrlF1", "\x1b[1;5P", PcKey::F1, PC_CTRL},
    {"ShiftF1OldForm", "\x1bO2P", PcKey::F1, PC_SHIFT},
    {"ShiftF5", "\x1b[15;2~", PcKey::F5, PC_SHIFT},
    {"CtrlF10", "\x1b[21;5~", PcKey::F10, PC_CTRL},
    {"AltF2", "\x1b[1;3Q", PcKey::F2, PC_ALT},
    {"ShiftUp", "\x1b[1;2A", PcKey::UP, PC_SHIFT},
    {"CtrlLeft", "\x1b[1;5D", PcKey::LEFT, PC_CTRL},
    {"CtrlShiftRight", "\x1b[1;6C", PcKey::RIGHT, PC_CTRL | PC_SHIFT},
    {"CtrlDelete", "\x1b[3;5~", PcKey::DELETE, PC_CTRL},
    {"CtrlPageUpRxvt", "\x1b[5^", PcKey::PAGE_UP, PC_CTRL},
    {"ShiftTab", "\x1b[Z", PcKey::TAB, PC_SHIFT},
    {"KeypadEnterApplication", "\x1bOM", PcKey::KP_ENTER, 0},
    {"KeypadPlusApplication", "\x1bOk", PcKey::KP_PLUS, 0},
    {"AltX", "\x1bx", PcKey::X, PC_ALT},
    {"AltShiftX", "\x1bX", PcKey::X, PC_ALT | PC_SHIFT},
    {"AltBackspace", "\x1b\x7f", PcKey::BACKSPACE, PC_ALT},
    {"ModifyOtherKeysCtrlEnter", "\x1b[27;5;13~", PcKey::ENTER, PC_CTRL},
    {"CsiUCtrlA", "\x1b[97;5u", PcKey::A, PC_CTRL},
};

INSTANTIATE_TEST_SUITE_P(Xterm, EscapeSequenceTable, ::testing::ValuesIn(SEQUENCE_CASES),
                         [](const auto& p) { return std::string(p.param.name); });

// An Esc byte may be the key or the start of a sequence, so it gives nothing until the flush
// decides. After that the decoder must be idle again.
TEST(TerminalKeys, LoneEscWaitsForThePauseThenIsEsc) {
  TerminalKeyDecoder decoder;
  std::vector<TerminalKeyPress> out;
  const uint8_t esc = 0x1B;
  terminal_keys_feed(decoder, &esc, 1, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(terminal_keys_waiting(decoder));
  terminal_keys_flush(decoder, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key, PcKey::ESC);
  EXPECT_FALSE(terminal_keys_waiting(decoder));
}

// One byte per feed is the worst split a read can make; the key may appear only with the final
// "~".
TEST(TerminalKeys, SequenceSplitAcrossReadsStillDecodes) {
  TerminalKeyDecoder decoder;
  std::vector<TerminalKeyPress> out;
  const std::string bytes = "\x1b[15;2~";
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    terminal_keys_feed(decoder, &b, 1, out);
  }
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (TerminalKeyPress{PcKey::F5, PC_SHIFT}));
}

// The Esc before "ESC [ A" needs no flush: the second Esc shows that the first stood alone, and
// itself starts the Up sequence.
TEST(TerminalKeys, MixedStreamKeepsOrder) {
  std::vector<TerminalKeyPress> keys = decode("a\x1bOPB\r\x1b\x1b[A\x7f\x03 ");
  std::vector<TerminalKeyPress> expected = {
      {PcKey::A, 0},         {PcKey::F1, 0},      {PcKey::B, PC_SHIFT},
      {PcKey::ENTER, 0},     {PcKey::ESC, 0},     {PcKey::UP, 0},
      {PcKey::BACKSPACE, 0}, {PcKey::C, PC_CTRL}, {PcKey::SPACE, 0},
  };
  EXPECT_EQ(keys, expected);
}

// Nothing typed is lost: Esc with "[" is read as Alt and that key, and the "1" follows as a plain
// digit.
TEST(TerminalKeys, FlushOfAnUnfinishedSequenceGivesAltAndTheTypedRest) {
  std::vector<TerminalKeyPress> keys = decode("\x1b[1", true);
  std::vector<TerminalKeyPress> expected = {{PcKey::LEFT_BRACKET, PC_ALT}, {PcKey::D1, 0}};
  EXPECT_EQ(keys, expected);
}

TEST(TerminalKeys, UnknownAndForeignInputIsDropped) {
  // A mouse report, a focus event, UTF-8 letters and a runaway CSI up to its
  // final byte: none is a key, and the decoder is ready for the next one.
  std::string junk = "\x1b[<0;10;5M\x1b[I\xc3\xa9\xe2\x82\xac";
  // The hundred digits must neither overflow the decoder nor come out as typed keys. Down follows
  // in the same feed, so a decoder still stuck in the long sequence would miss it.
  junk += "\x1b[";
  junk += std::string(100, '1');
  junk += "q";
  std::vector<TerminalKeyPress> keys = decode(junk + "\x1b[B");
  std::vector<TerminalKeyPress> expected = {{PcKey::DOWN, 0}};
  EXPECT_EQ(keys, expected);
}

}  // namespace
