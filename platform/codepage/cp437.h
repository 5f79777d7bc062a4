#pragma once
// Code page 437, the PC's character set, to Unicode for all 256 codes.
#include <cstddef>
#include <cstdint>
#include <string>

extern const char32_t CP437_TO_UNICODE[256];
// Writes the UTF-8 form of `code` (1 to 3 bytes) to `out`; answers the count.
int cp437_to_utf8(uint8_t code, char* out);
std::string cp437_to_utf8(const uint8_t* codes, size_t count);
