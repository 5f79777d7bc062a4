#include "platform/host/terminal_keys.h"

namespace {

constexpr uint8_t ESC = 0x1B;
// A CSI sequence's parameters: the first few kept, each kept from growing
// without end.
constexpr int MAX_CSI_PARAMETERS = 4;
constexpr int MAX_CSI_PARAMETER = 100000;
constexpr int DECIMAL_BASE = 10;
// CSI 27 ; modifier ; code ~ is xterm's modifyOtherKeys form.
constexpr int MODIFY_OTHER_KEYS = 27;
constexpr int ASCII_LIMIT = 128;

PcKey offset_key(PcKey first, int i) { return static_cast<PcKey>(static_cast<int>(first) + i); }

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
constexpr int MODIFIER_PARAMETER_BASE = 1;
constexpr int MODIFIER_SHIFT = 1, MODIFIER_ALT = 2, MODIFIER_CTRL = 4, MODIFIER_META = 8;

unsigned modifiers_from_parameter(int m) {
  if (m <= MODIFIER_PARAMETER_BASE) return 0;
  int bits = m - MODIFIER_PARAMETER_BASE;
  unsigned out = 0;
  if (bits & MODIFIER_SHIFT) out |= PC_SHIFT;
  if (bits & (MODIFIER_ALT | MODIFIER_META)) out |= PC_ALT;
  if (bits & MODIFIER_CTRL) out |= PC_CTRL;
  return out;
}

void emit(std::vector<TerminalKeyPress>& out, PcKey key, unsigned modifiers) {
  if (key != PcKey::NONE) out.push_back({key, modifiers});
}

void emit_ascii(std::vector<TerminalKeyPress>& out, uint8_t c, unsigned extra) {
  PcKey key;
  unsigned modifiers;
  if (pc_key_for_ascii(c, &key, &modifiers)) emit(out, key, modifiers | extra);
}

// Final letters shared by CSI and SS3: cursor keys, Home/End, F1-F4.
PcKey key_for_letter(uint8_t final) {
  switch (final) {
    case 'A':
      return PcKey::UP;
    case 'B':
      return PcKey::DOWN;
    case 'C':
      return PcKey::RIGHT;
    case 'D':
      return PcKey::LEFT;
    case 'H':
      return PcKey::HOME;
    case 'F':
      return PcKey::END;
    case 'E':
      return PcKey::KP_5;
    case 'P':
      return PcKey::F1;
    case 'Q':
      return PcKey::F2;
    case 'R':
      return PcKey::F3;
    case 'S':
      return PcKey::F4;
    default:
      return PcKey::NONE;
  }
}

// CSI n ~ (VT220 style): the key of each number.
struct TildeKey {
  int number;
  PcKey key;
};
constexpr TildeKey TILDE_KEYS[] = {
    {1, PcKey::HOME}, {7, PcKey::HOME}, {2, PcKey::INSERT},  {3, PcKey::DELETE},
    {4, PcKey::END},  {8, PcKey::END},  {5, PcKey::PAGE_UP}, {6, PcKey::PAGE_DOWN},
    {11, PcKey::F1},  {12, PcKey::F2},  {13, PcKey::F3},     {14, PcKey::F4},
    {15, PcKey::F5},  {17, PcKey::F6},  {18, PcKey::F7},     {19, PcKey::F8},
    {20, PcKey::F9},  {21, PcKey::F10}, {23, PcKey::F11},    {24, PcKey::F12},
};

PcKey key_for_tilde_number(int n) {
  for (const TildeKey& k : TILDE_KEYS) {
    if (k.number == n) return k.key;
  }
  return PcKey::NONE;
}

enum class Parse { INCOMPLETE, DONE };

// A complete CSI sequence: ESC [ parameters final.
void decode_csi(const uint8_t* s, size_t length, std::vector<TerminalKeyPress>& out) {
  int params[MAX_CSI_PARAMETERS] = {0, 0, 0, 0};
  int count = 0;
  bool any_digit = false;
  for (size_t i = 2; i + 1 < length; ++i) {
    uint8_t c = s[i];
    if (c >= '0' && c <= '9') {
      if (count < MAX_CSI_PARAMETERS && params[count] < MAX_CSI_PARAMETER) {
        params[count] = params[count] * DECIMAL_BASE + (c - '0');
      }
      any_digit = true;
    } else if (c == ';') {
      if (count < MAX_CSI_PARAMETERS) ++count;
    } else {
      return;  // private or intermediate bytes: no key of ours
    }
  }
  if (any_digit || count > 0) ++count;
  uint8_t final = s[length - 1];
  unsigned modifiers = count >= 2 ? modifiers_from_parameter(params[1]) : 0;
  switch (final) {
    case '~':
    case '^':
    case '$':
    case '@': {
      if (final == '^') modifiers |= PC_CTRL;
      if (final == '$') modifiers |= PC_SHIFT;
      if (final == '@') modifiers |= PC_CTRL | PC_SHIFT;
      // xterm's modifyOtherKeys: CSI 27 ; modifier ; code ~
      if (params[0] == MODIFY_OTHER_KEYS && count >= 3 && params[2] < ASCII_LIMIT) {
        emit_ascii(out, static_cast<uint8_t>(params[2]), modifiers);
        return;
      }
      emit(out, key_for_tilde_number(params[0]), modifiers);
      return;
    }
    case 'u':  // CSI code ; modifier u
      if (params[0] < ASCII_LIMIT) emit_ascii(out, static_cast<uint8_t>(params[0]), modifiers);
      return;
    case 'Z':
      emit(out, PcKey::TAB, PC_SHIFT);
      return;
    default:
      emit(out, key_for_letter(final), modifiers);
  }
}

PcKey key_for_ss3(uint8_t final) {
  switch (final) {
    case 'M':
      return PcKey::KP_ENTER;
    case 'j':
      return PcKey::KP_STAR;
    case 'k':
      return PcKey::KP_PLUS;
    case 'm':
      return PcKey::KP_MINUS;
    case 'o':
      return PcKey::KP_SLASH;
    default:
      return key_for_letter(final);
  }
}

// Decodes the sequence at the start of `s` (s[0] is Esc). `used` is how many
// bytes it took.
Parse decode_escape(const uint8_t* s, size_t length, size_t* used,
                    std::vector<TerminalKeyPress>& out) {
  if (length < 2) return Parse::INCOMPLETE;
  uint8_t second = s[1];
  if (second == '[') {
    if (length < 3) return Parse::INCOMPLETE;
    if (s[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
      if (length < 4) return Parse::INCOMPLETE;
      if (s[3] >= 'A' && s[3] <= 'E') emit(out, offset_key(PcKey::F1, s[3] - 'A'), 0);
      *used = 4;
      return Parse::DONE;
    }
    for (size_t i = 2; i < length; ++i) {
      if (s[i] >= 0x40 && s[i] <= 0x7E) {
        decode_csi(s, i + 1, out);
        *used = i + 1;
        return Parse::DONE;
      }
      if (s[i] < 0x20 || s[i] > 0x3F) {  // not a CSI after all: drop it
        *used = i;
        return Parse::DONE;
      }
    }
    return Parse::INCOMPLETE;
  }
  if (second == 'O') {
    if (length < 3) return Parse::INCOMPLETE;
    size_t at = 2;
    unsigned modifiers = 0;
    if (s[2] >= '1' && s[2] <= '9') {  // ESC O 2 P: an older form of Shift+F1
      if (length < 4) return Parse::INCOMPLETE;
      modifiers = modifiers_from_parameter(s[2] - '0');
      at = 3;
    }
    emit(out, key_for_ss3(s[at]), modifiers);
    *used = at + 1;
    return Parse::DONE;
  }
  if (second == ESC) {  // the first Esc stood alone
    emit(out, PcKey::ESC, 0);
    *used = 1;
    return Parse::DONE;
  }
  emit_ascii(out, second, PC_ALT);  // Meta sends Esc before the key
  *used = 2;
  return Parse::DONE;
}

void drop_front(TerminalKeyDecoder& d, size_t n) {
  for (size_t i = n; i < d.pending_length; ++i) d.pending[i - n] = d.pending[i];
  d.pending_length -= n;
}

void decode_pending(TerminalKeyDecoder& d, std::vector<TerminalKeyPress>& out) {
  while (d.pending_length > 0) {
    if (d.pending[0] != ESC) {
      uint8_t c = d.pending[0];
      drop_front(d, 1);
      if (c < 0x80) emit_ascii(out, c, 0);
      continue;
    }
    size_t used = 0;
    if (decode_escape(d.pending, d.pending_length, &used, out) == Parse::INCOMPLETE) {
      if (d.pending_length == sizeof d.pending) {
        d.pending_length = 0;
        d.discarding = true;
      }
      return;
    }
    drop_front(d, used);
  }
}

}  // namespace

void terminal_keys_feed(TerminalKeyDecoder& decoder, const uint8_t* data, size_t length,
                        std::vector<TerminalKeyPress>& out) {
  for (size_t i = 0; i < length; ++i) {
    if (decoder.discarding) {
      if (data[i] != ESC) {
        if (data[i] >= 0x40 && data[i] <= 0x7E) decoder.discarding = false;
        continue;
      }
      decoder.discarding = false;
    }
    decoder.pending[decoder.pending_length++] = data[i];
    decode_pending(decoder, out);
  }
}

bool terminal_keys_waiting(const TerminalKeyDecoder& decoder) { return decoder.pending_length > 0; }

void terminal_keys_flush(TerminalKeyDecoder& decoder, std::vector<TerminalKeyPress>& out) {
  if (decoder.pending_length == 0) return;
  // Nothing more came: the first Esc was a key press of its own, or Alt with
  // the byte after it; what follows was typed as it stands.
  if (decoder.pending_length == 1) {
    emit(out, PcKey::ESC, 0);
  } else {
    emit_ascii(out, decoder.pending[1], PC_ALT);
    for (size_t i = 2; i < decoder.pending_length; ++i) {
      if (decoder.pending[i] < 0x80) emit_ascii(out, decoder.pending[i], 0);
    }
  }
  decoder.pending_length = 0;
}
