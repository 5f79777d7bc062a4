/*
 * Turns keys into BIOS keystrokes and characters back into keys. pc_keystroke picks a key's row
 * through row_for, chooses the column by the modifiers and splits the value into scan code and
 * character; pc_deliver then passes the result to the keyboard. pc_key_for_ascii goes the other
 * way and searches the same rows for punctuation and digits, while pc_key_named serves names. The
 * tables are indexed by distance in the PcKey enum, so their rows and the enum must keep the same
 * order.
 */
#include "platform/host/pc_keys.h"

#include "platform/devices/keyboard.h"

namespace {

constexpr uint16_t NO = 0xFFFF;  // the BIOS gives nothing for this combination

// What one key gives in each modifier state: 0x0231 is scan code 0x02 with character 0x31, a '1'.
// A low byte of 0 means the key has a scan code but no character.
struct KeyRow {
  uint16_t normal, shift, ctrl, alt;  // (scan << 8) | character
};

// Indexed from A to Z, so the scan codes follow the alphabet and not the keyboard's rows.
constexpr uint8_t LETTER_SCANS[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Everything but the letters and F1-F10, in PcKey order from D1.
constexpr KeyRow OTHER_ROWS[] = {
    {0x0231, 0x0221, NO, 0x7800},      // 1
    {0x0332, 0x0340, 0x0300, 0x7900},  // 2
    {0x0433, 0x0423, NO, 0x7A00},      // 3
    {0x0534, 0x0524, NO, 0x7B00},      // 4
    {0x0635, 0x0625, NO, 0x7C00},      // 5
    {0x0736, 0x075E, 0x071E, 0x7D00},  // 6
    {0x0837, 0x0826, NO, 0x7E00},      // 7
    {0x0938, 0x092A, NO, 0x7F00},      // 8
    {0x0A39, 0x0A28, NO, 0x8000},      // 9
    {0x0B30, 0x0B29, NO, 0x8100},      // 0
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},  // -
    {0x0D3D, 0x0D2B, NO, 0x8300},      // =
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},  // [
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},  // ]
    {0x273B, 0x273A, NO, 0x2700},      // ;
    {0x2827, 0x2822, NO, 0x2800},      // '
    {0x2960, 0x297E, NO, 0x2900},      // `
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},  // backslash
    {0x332C, 0x333C, NO, 0x3300},      // ,
    {0x342E, 0x343E, NO, 0x3400},      // .
    {0x352F, 0x353F, NO, 0x3500},      // /
    {0x3920, 0x3920, 0x3920, 0x3920},  // space
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x011B, 0x011B, 0x011B, 0x0100},  // Esc
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
};

constexpr KeyRow F11_F12_ROWS[] = {
    {0x8500, 0x8700, 0x8900, 0x8B00},
    {0x8600, 0x8800, 0x8A00, 0x8C00},
};

// From HOME; the grey keys give the same with or without Shift.
constexpr KeyRow GREY_ROWS[] = {
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // Del
};

// From KP_0. "shift" is the digit, given with Num Lock xor Shift; Alt with a
// keypad digit starts a typed code, which is not offered.
constexpr KeyRow KEYPAD_ROWS[] = {
    {0x5200, 0x5230, 0x9200, NO},      // 0 Ins
    {0x4F00, 0x4F31, 0x7500, NO},      // 1 End
    {0x5000, 0x5032, 0x9100, NO},      // 2 Down
    {0x5100, 0x5133, 0x7600, NO},      // 3 PgDn
    {0x4B00, 0x4B34, 0x7300, NO},      // 4 Left
    {NO, 0x4C35, 0x8F00, NO},          // 5
    {0x4D00, 0x4D36, 0x7400, NO},      // 6 Right
    {0x4700, 0x4737, 0x7700, NO},      // 7 Home
    {0x4800, 0x4838, 0x8D00, NO},      // 8 Up
    {0x4900, 0x4939, 0x8400, NO},      // 9 PgUp
    {0x5300, 0x532E, 0x9300, NO},      // . Del
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},  // +
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},  // -
    {0x372A, 0x372A, 0x9600, 0x3700},  // *
    {0x352F, 0x352F, 0x9500, 0xA400},  // /
    {0x1C0D, 0x1C0D, 0x1C0A, 0xA600},  // Enter
};

struct KeyName {
  const char* name;
  PcKey key;
};

// The names a script gives the keys (ASCII: matched in any case).
constexpr KeyName KEY_NAMES[] = {
    {"ENTER", PcKey::ENTER},    {"ESC", PcKey::ESC},        {"SPACE", PcKey::SPACE},
    {"TAB", PcKey::TAB},        {"BKSP", PcKey::BACKSPACE}, {"F1", PcKey::F1},
    {"F2", PcKey::F2},          {"F3", PcKey::F3},          {"F4", PcKey::F4},
    {"F5", PcKey::F5},          {"F6", PcKey::F6},          {"F7", PcKey::F7},
    {"F8", PcKey::F8},          {"F9", PcKey::F9},          {"F10", PcKey::F10},
    {"F11", PcKey::F11},        {"F12", PcKey::F12},        {"UP", PcKey::UP},
    {"DOWN", PcKey::DOWN},      {"LEFT", PcKey::LEFT},      {"RIGHT", PcKey::RIGHT},
    {"HOME", PcKey::HOME},      {"END", PcKey::END},        {"PGUP", PcKey::PAGE_UP},
    {"PGDN", PcKey::PAGE_DOWN}, {"INS", PcKey::INSERT},     {"DEL", PcKey::DELETE},
};

constexpr char ASCII_CASE_BIT = 0x20;

// Clearing the case bit turns 'a' (0x61) into 'A' (0x41), so both sides are compared in upper
// case.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] & ~ASCII_CASE_BIT) != (b[i] & ~ASCII_CASE_BIT)) return false;
  return true;
}

// The row number within a table whose first row belongs to `first`; the caller has checked the
// range, as nothing here does.
constexpr int index_from(PcKey key, PcKey first) {
  return static_cast<int>(key) - static_cast<int>(first);
}

bool in_range(PcKey key, PcKey first, PcKey last) { return key >= first && key <= last; }

// Letters and F1 to F10 are computed, the other keys looked up. A key in none of the ranges, such
// as NONE, gets a row of NO and so types nothing.
KeyRow row_for(PcKey key) {
  if (in_range(key, PcKey::A, PcKey::Z)) {
    int i = index_from(key, PcKey::A);
    uint16_t scan = static_cast<uint16_t>(LETTER_SCANS[i] << 8);
    // For C, i is 2 and scan 0x2E00: plain 0x2E63, Shift 0x2E43, Ctrl 0x2E03 and Alt 0x2E00.
    return {static_cast<uint16_t>(scan | ('a' + i)), static_cast<uint16_t>(scan | ('A' + i)),
            static_cast<uint16_t>(scan | (1 + i)), scan};
  }
  if (in_range(key, PcKey::D1, PcKey::TAB)) return OTHER_ROWS[index_from(key, PcKey::D1)];
  if (in_range(key, PcKey::F1, PcKey::F10)) {
    int i = index_from(key, PcKey::F1);
    // The codes run on by one per key in each column: F10, with i = 9, gives 0x4400, 0x5D00,
    // 0x6700 and 0x7100.
    return {static_cast<uint16_t>((0x3B + i) << 8), static_cast<uint16_t>((0x54 + i) << 8),
            static_cast<uint16_t>((0x5E + i) << 8), static_cast<uint16_t>((0x68 + i) << 8)};
  }
  if (in_range(key, PcKey::F11, PcKey::F12)) return F11_F12_ROWS[index_from(key, PcKey::F11)];
  if (in_range(key, PcKey::HOME, PcKey::DELETE)) return GREY_ROWS[index_from(key, PcKey::HOME)];
  if (in_range(key, PcKey::KP_0, PcKey::KP_ENTER)) {
    return KEYPAD_ROWS[index_from(key, PcKey::KP_0)];
  }
  return {NO, NO, NO, NO};
}

}  // namespace

PcKeystroke pc_keystroke(PcKey key, unsigned modifiers) {
  PcKeystroke out;
  if (key == PcKey::BREAK) {
    // Pause alone only holds the screen on a PC; with Ctrl it is Break.
    out.request_break = (modifiers & PC_CTRL) != 0;
    return out;
  }
  bool shift = (modifiers & PC_SHIFT) != 0;
  // Caps Lock reverses Shift for letters alone, so Shift+A under Caps Lock types 'a' while Shift+1
  // still types '!'.
  if (in_range(key, PcKey::A, PcKey::Z) && (modifiers & PC_CAPS_LOCK)) shift = !shift;
  // The range ends at the period since the keypad's operators and Enter have the same normal and
  // shift values.
  if (in_range(key, PcKey::KP_0, PcKey::KP_PERIOD) && (modifiers & PC_NUM_LOCK)) shift = !shift;
  KeyRow row = row_for(key);
  // Alt wins over Ctrl and Ctrl over Shift, so Ctrl+Alt+A reads the Alt column.
  uint16_t value = (modifiers & PC_ALT)    ? row.alt
                   : (modifiers & PC_CTRL) ? row.ctrl
                   : shift                 ? row.shift
                                           : row.normal;
  if (value == NO) return out;
  out.push = true;
  out.scan = static_cast<uint8_t>(value >> 8);
  out.character = static_cast<uint8_t>(value & 0xFF);
  // Ctrl+C both pushes 0x2E03 and asks for a break. With Alt held too the Alt column was sent, so
  // no break is asked for.
  out.request_break = key == PcKey::C && (modifiers & (PC_ALT | PC_CTRL)) == PC_CTRL;
  return out;
}

bool pc_key_for_ascii(uint8_t c, PcKey* key, unsigned* modifiers) {
  *modifiers = 0;
  *key = PcKey::NONE;
  if (c >= 'a' && c <= 'z') {
    *key = static_cast<PcKey>(static_cast<int>(PcKey::A) + (c - 'a'));
    return true;
  }
  if (c >= 'A' && c <= 'Z') {
    *key = static_cast<PcKey>(static_cast<int>(PcKey::A) + (c - 'A'));
    *modifiers = PC_SHIFT;
    return true;
  }
  // These come before the Ctrl+letter range below, which also covers 9, 10 and 13 and would give
  // them as Ctrl+I, Ctrl+J and Ctrl+M.
  switch (c) {
    case 13:
      *key = PcKey::ENTER;
      return true;
    case 10:
      *key = PcKey::ENTER;
      *modifiers = PC_CTRL;
      return true;
    case 9:
      *key = PcKey::TAB;
      return true;
    case 27:
      *key = PcKey::ESC;
      return true;
    // Gives plain Backspace, which pc_keystroke then sends as character 8, not 127.
    case 127:
      *key = PcKey::BACKSPACE;
      return true;
    // Ctrl+2 is the digit row's entry with character 0 (0x0300).
    case 0:
      *key = PcKey::D2;
      *modifiers = PC_CTRL;
      return true;
    case 28:
      *key = PcKey::BACKSLASH;
      *modifiers = PC_CTRL;
      return true;
    case 29:
      *key = PcKey::RIGHT_BRACKET;
      *modifiers = PC_CTRL;
      return true;
    case 30:
      *key = PcKey::D6;
      *modifiers = PC_CTRL;
      return true;
    case 31:
      *key = PcKey::MINUS;
      *modifiers = PC_CTRL;
      return true;
    default:
      break;
  }
  // Byte 3 becomes Ctrl+C, for which pc_keystroke also requests a break.
  if (c >= 1 && c <= 26) {
    *key = static_cast<PcKey>(static_cast<int>(PcKey::A) + (c - 1));
    *modifiers = PC_CTRL;
    return true;
  }
  // The rest of printable ASCII: search the table for the plain or shifted
  // character, so the table stays the one source of truth.
  if (c >= 32 && c < 127) {
    // The search ends at SPACE because the rows after it hold control characters, dealt with
    // above. The keypad is not searched either, so '*' comes out as Shift+8.
    for (int k = static_cast<int>(PcKey::D1); k <= static_cast<int>(PcKey::SPACE); ++k) {
      KeyRow row = row_for(static_cast<PcKey>(k));
      // The plain character is preferred when both match: the space row has 0x20 in both columns
      // and needs no Shift.
      if ((row.normal & 0xFF) == c || (row.shift & 0xFF) == c) {
        *key = static_cast<PcKey>(k);
        *modifiers = (row.normal & 0xFF) == c ? 0u : unsigned{PC_SHIFT};
        return true;
      }
    }
  }
  // Bytes from 0x80 up end here, with the key left at NONE and no modifiers.
  return false;
}

PcKey pc_key_named(std::string_view name) {
  for (const KeyName& k : KEY_NAMES)
    if (equal_ignoring_case(name, k.name)) return k.key;
  return PcKey::NONE;
}

// The two parts are independent: Ctrl+C does both, Ctrl+Break only requests the break, and an
// ignored combination does neither.
void pc_deliver(const PcKeystroke& keystroke) {
  if (keystroke.push) keyboard_push(keystroke.scan, keystroke.character);
  if (keystroke.request_break) keyboard_request_break();
}
