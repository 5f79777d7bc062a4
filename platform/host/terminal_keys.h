#pragma once
#include "platform/host_only.h"
// Turns the bytes an xterm-like terminal (xterm, tmux, the Linux console)
// sends for keys into PC keys.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/pc_keys.h"

struct TerminalKeyPress {
  PcKey key = PcKey::NONE;
  unsigned modifiers = 0;  // PC_SHIFT, PC_CTRL, PC_ALT
  friend bool operator==(const TerminalKeyPress&, const TerminalKeyPress&) = default;
};

struct TerminalKeyDecoder {
  // An escape sequence not yet complete: the bytes wait here until more come
  // or the caller gives up on them after a short pause.
  uint8_t pending[32]{};
  size_t pending_length = 0;
  // A sequence too long to be a key is skipped up to its final byte.
  bool discarding = false;
};

// Decodes `data`, appending the keys it completes to `out`. Bytes no PC key
// gives (UTF-8 beyond ASCII, unknown sequences) are dropped.
void terminal_keys_feed(TerminalKeyDecoder& decoder, const uint8_t* data, size_t length,
                        std::vector<TerminalKeyPress>& out);
// True while bytes wait for the rest of a sequence.
bool terminal_keys_waiting(const TerminalKeyDecoder& decoder);
// After the pause: a lone Esc is the Esc key, Esc + character is Alt.
void terminal_keys_flush(TerminalKeyDecoder& decoder, std::vector<TerminalKeyPress>& out);
