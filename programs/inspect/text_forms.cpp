/*
 * Turns film texts and numbers into the strings that the reports print.
 */
#include "programs/inspect/text_forms.h"

#include <cstdio>

#include "platform/codepage/cp437.h"

namespace inspect {

std::string hex_word(uint16_t value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%04X", value);
  return buffer;
}

std::string utf8_text(const std::string& cp437) {
  return cp437_to_utf8(reinterpret_cast<const uint8_t*>(cp437.data()), cp437.size());
}

std::string quoted_text(const std::string& cp437) {
  std::string out = "\"";
  // Escaping comes after the conversion, as UTF-8 never uses the codes of a quote or backslash
  // inside a longer character.
  for (char c : utf8_text(cp437)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string seconds_text(uint64_t milliseconds) {
  char buffer[32];
  // The remainder is padded to three digits, so 12005 gives 12.005 and not 12.5.
  std::snprintf(buffer, sizeof buffer, "%llu.%03llu",
                static_cast<unsigned long long>(milliseconds / 1000),
                static_cast<unsigned long long>(milliseconds % 1000));
  return buffer;
}

}  // namespace inspect
