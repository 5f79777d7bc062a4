/*
 * Walks the raw bytes once from the front and builds the shown text. At each position sequence_at
 * tries to decode one UTF-8 sequence: a well-formed one is copied whole, or escaped byte by byte
 * when it is a control. Where nothing decodes, a single byte is escaped and decoding starts again
 * at the next one, so one bad byte does not swallow the good text after it.
 */
#include "platform/host/os/host_shown_text.h"

#include <cstdint>
#include <cstdio>

namespace {
constexpr uint32_t LAST_C0 = 0x1F;
constexpr uint32_t DEL = 0x7F;
constexpr uint32_t FIRST_C1 = 0x80;
constexpr uint32_t LAST_C1 = 0x9F;
constexpr uint32_t FIRST_SURROGATE = 0xD800;
constexpr uint32_t LAST_SURROGATE = 0xDFFF;
constexpr uint32_t LAST_CODE_POINT = 0x10FFFF;

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at `text[at]` and its code
// point, or 0 when the bytes there are not one.
size_t sequence_at(std::string_view text, size_t at, uint32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length;
  // The lowest code that needs this many bytes: C0 80 decodes to 0, below 0x80, and is refused as
  // overlong.
  uint32_t smallest;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    smallest = 0x80;
    code = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    smallest = 0x800;
    code = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    smallest = 0x10000;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[at + i]);
    if (!continuation(b)) return 0;
    code = (code << 6) | (b & 0x3Fu);
  }
  // Overlong forms, surrogates and codes past Unicode are no characters.
  if (code < smallest || code > LAST_CODE_POINT ||
      (code >= FIRST_SURROGATE && code <= LAST_SURROGATE))
    return 0;
  return length;
}

bool control(uint32_t code) {
  return code <= LAST_C0 || code == DEL || (code >= FIRST_C1 && code <= LAST_C1);
}

void append_escaped(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    char buffer[8];
    // Without the cast a char from 0x80 up could be sign-extended and print as FFFFFF85 instead of
    // 85.
    std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned char>(c));
    out += buffer;
  }
}
}  // namespace

std::string host_shown_text(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t at = 0; at < raw.size();) {
    uint32_t code = 0;
    size_t length = sequence_at(raw, at, code);
    if (length == 0) {
      append_escaped(out, raw.substr(at, 1));
      ++at;
      continue;
    }
    // U+0085 arrives as C2 85 and comes out as \xC2\x85.
    if (control(code))
      append_escaped(out, raw.substr(at, length));
    else
      out.append(raw.substr(at, length));
    at += length;
  }
  return out;
}
