// The letters of code page 437 in DOS names: a host name's letters that the
// code page has keep their place, upper-cased as DOS upper-cases names.
#include <cstdint>
#include <string>

#include "platform/dos/dos_internal.h"

namespace {

// One row of LETTERS, joining a code page byte to its Unicode letter and to the byte DOS stores
// for it in a name. The row for 0x82 holds U+00E9 and upper 0x90, so that letter keeps its accent,
// while 0x83 becomes a plain 'A'. Codes in the table start at 0x80, so ASCII is handled outside
// it.
struct Cp437Letter {
  uint8_t code;
  char32_t unicode;
  uint8_t upper;  // what DOS makes of it in a name
};

// The accented Latin letters, then the Greek ones and sharp s. DOS has no
// capital for most accented vowels: it writes the plain letter.
constexpr Cp437Letter LETTERS[] = {
    {0x80, 0x00C7, 0x80}, {0x81, 0x00FC, 0x9A}, {0x82, 0x00E9, 0x90}, {0x83, 0x00E2, 'A'},
    {0x84, 0x00E4, 0x8E}, {0x85, 0x00E0, 'A'},  {0x86, 0x00E5, 0x8F}, {0x87, 0x00E7, 0x80},
    {0x88, 0x00EA, 'E'},  {0x89, 0x00EB, 'E'},  {0x8A, 0x00E8, 'E'},  {0x8B, 0x00EF, 'I'},
    {0x8C, 0x00EE, 'I'},  {0x8D, 0x00EC, 'I'},  {0x8E, 0x00C4, 0x8E}, {0x8F, 0x00C5, 0x8F},
    {0x90, 0x00C9, 0x90}, {0x91, 0x00E6, 0x92}, {0x92, 0x00C6, 0x92}, {0x93, 0x00F4, 'O'},
    {0x94, 0x00F6, 0x99}, {0x95, 0x00F2, 'O'},  {0x96, 0x00FB, 'U'},  {0x97, 0x00F9, 'U'},
    {0x98, 0x00FF, 'Y'},  {0x99, 0x00D6, 0x99}, {0x9A, 0x00DC, 0x9A}, {0xA0, 0x00E1, 'A'},
    {0xA1, 0x00ED, 'I'},  {0xA2, 0x00F3, 'O'},  {0xA3, 0x00FA, 'U'},  {0xA4, 0x00F1, 0xA5},
    {0xA5, 0x00D1, 0xA5}, {0xE0, 0x03B1, 0xE0}, {0xE1, 0x00DF, 0xE1}, {0xE2, 0x0393, 0xE2},
    {0xE3, 0x03C0, 0xE3}, {0xE4, 0x03A3, 0xE4}, {0xE5, 0x03C3, 0xE5}, {0xE6, 0x00B5, 0xE6},
    {0xE7, 0x03C4, 0xE7}, {0xE8, 0x03A6, 0xE8}, {0xE9, 0x0398, 0xE9}, {0xEA, 0x03A9, 0xEA},
    {0xEB, 0x03B4, 0xEB}, {0xED, 0x03C6, 0xED}, {0xEE, 0x03B5, 0xEE},
};

const Cp437Letter* letter_of_code(uint8_t code) {
  for (const Cp437Letter& l : LETTERS)
    if (l.code == code) return &l;
  return nullptr;
}

const Cp437Letter* letter_of_unicode(char32_t u) {
  for (const Cp437Letter& l : LETTERS)
    if (l.unicode == u) return &l;
  return nullptr;
}

// Code points below this are the same byte in the code page and in UTF-8, so they skip the table.
constexpr uint8_t ASCII_END = 0x80;
constexpr char REPLACEMENT = '_';

// One code point of UTF-8 at `i`; false (one byte consumed) when malformed.
bool next_code_point(const std::string& s, size_t& i, char32_t& out) {
  // The cast matters where char is signed: a lead byte such as 0xC3 would otherwise be negative
  // and fail the range tests below.
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b = byte(i);
  int length = b < 0x80             ? 1
               : (b & 0xE0) == 0xC0 ? 2
               : (b & 0xF0) == 0xE0 ? 3
               : (b & 0xF8) == 0xF0 ? 4
                                    : 0;
  // A stray continuation byte gives length 0, and a sequence cut off by the end of the string is
  // refused before its missing bytes are read.
  if (length == 0 || i + static_cast<size_t>(length) > s.size()) {
    ++i;
    return false;
  }
  constexpr uint8_t LEAD_BITS[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The lead byte gives the top bits and each further byte adds six. For C3 A9, 0xC3 & 0x1F is 3,
  // and (3 << 6) | 0x29 is 0xE9.
  char32_t u = b & LEAD_BITS[length];
  for (int k = 1; k < length; ++k) {
    uint8_t c = byte(i + static_cast<size_t>(k));
    if ((c & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is read again as a
      // possible start.
      ++i;
      return false;
    }
    u = (u << 6) | (c & 0x3F);
  }
  i += static_cast<size_t>(length);
  out = u;
  return true;
}

// Three bytes are the longest form written, which covers the table, whose code points all lie
// below 0x10000.
void append_utf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

}  // namespace

char dos_upper(char c) {
  auto b = static_cast<uint8_t>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 'a' + 'A');
  if (const Cp437Letter* l = letter_of_code(b)) return static_cast<char>(l->upper);
  return c;
}

bool dos_cp437_letter(char c) { return letter_of_code(static_cast<uint8_t>(c)) != nullptr; }

// Converts without changing case; callers upper-case afterwards through dos_upper. A letter
// outside the table becomes one '_' however many bytes it took, while a malformed sequence gives
// one per byte rejected. `exact` may be null, and is false once anything was replaced, which makes
// dos_fits_83 refuse the name.
std::string dos_from_host_name(const std::string& host_name, bool* exact) {
  std::string out;
  bool all = true;
  for (size_t i = 0; i < host_name.size();) {
    char32_t u = 0;
    if (!next_code_point(host_name, i, u)) {
      out += REPLACEMENT;
      all = false;
    } else if (u < ASCII_END) {
      out += static_cast<char>(u);
    } else if (const Cp437Letter* l = letter_of_unicode(u)) {
      out += static_cast<char>(l->code);
    } else {
      out += REPLACEMENT;
      all = false;
    }
  }
  if (exact) *exact = all;
  return out;
}

std::string dos_to_host_name(const std::string& dos_name) {
  std::string out;
  for (char c : dos_name) {
    const Cp437Letter* l = letter_of_code(static_cast<uint8_t>(c));
    if (l != nullptr)
      append_utf8(out, l->unicode);
    else
      out += c;
  }
  return out;
}
