#pragma once
// Film texts (code page 437) and numbers in the forms the reports show.
#include <cstdint>
#include <string>

namespace inspect {

// "0xFFDD".
std::string hex_word(uint16_t value);
// The PC's characters as UTF-8, every code the glyph the screen shows.
std::string utf8_text(const std::string& cp437);
// In double quotes, with " and \ escaped by a backslash.
std::string quoted_text(const std::string& cp437);
// A film name as it stands, in UTF-8.
inline std::string printable_name(const std::string& cp437) { return utf8_text(cp437); }
// Milliseconds as seconds with three decimals: "12.300".
std::string seconds_text(uint64_t milliseconds);

}  // namespace inspect
