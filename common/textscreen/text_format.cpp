/*
 * Turns numbers and strings into blank-padded, NUL-terminated fields. Numbers become bare digits
 * first, then the four format functions hand their text to place_field for padding, while
 * append_text extends what out already holds. Nothing here checks the size of out, so the caller
 * must leave room for the longer of text and width, plus the NUL.
 */
#include "common/textscreen/text_format.h"

#include <cstring>

namespace {

// Writes digits (and an optional sign) into a field of the given width.
int place_field(char* out, const char* digits, int length, int width, bool left_align) {
  const int pad = width > length ? width - length : 0;
  int pos = 0;
  if (!left_align) {
    for (int i = 0; i < pad; ++i) out[pos++] = ' ';
  }
  // The left blanks are already in out by now, so the source text must not overlap it.
  std::memcpy(out + pos, digits, static_cast<size_t>(length));
  pos += length;
  if (left_align) {
    for (int i = 0; i < pad; ++i) out[pos++] = ' ';
  }
  out[pos] = '\0';
  return pos;
}

constexpr uint32_t DECIMAL_BASE = 10;
// The longest 32-bit number, and room for a sign in front.
constexpr int MAX_DIGITS = 10;
constexpr int MAX_SIGNED_LENGTH = MAX_DIGITS + 1;

int to_digits(char* buffer, uint32_t value) {
  char reversed[MAX_DIGITS];
  int count = 0;
  // Digits come lowest first, 305 as 5, 0, 3, and are reversed afterwards. The test at the end
  // lets 0 still give one digit. No NUL is written.
  do {
    reversed[count++] = static_cast<char>('0' + value % DECIMAL_BASE);
    value /= DECIMAL_BASE;
  } while (value != 0);
  for (int i = 0; i < count; ++i) buffer[i] = reversed[count - 1 - i];
  return count;
}

}  // namespace

int format_unsigned(char* out, uint32_t value, int width, bool left_align) {
  char digits[MAX_DIGITS];
  const int length = to_digits(digits, value);
  return place_field(out, digits, length, width, left_align);
}

int format_signed(char* out, int32_t value, int width, bool left_align) {
  char digits[MAX_SIGNED_LENGTH];
  int length = 0;
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    digits[length++] = '-';
    // Negating as unsigned also works for -2147483648, whose magnitude 2147483648 does not fit in
    // int32_t.
    magnitude = 0u - magnitude;
  }
  length += to_digits(digits + length, magnitude);
  return place_field(out, digits, length, width, left_align);
}

int format_padded(char* out, const char* text, int width) {
  return place_field(out, text, static_cast<int>(std::strlen(text)), width, true);
}

int format_right(char* out, const char* text, int width) {
  return place_field(out, text, static_cast<int>(std::strlen(text)), width, false);
}

int append_text(char* out, const char* src) {
  const size_t start = std::strlen(out);
  const size_t length = std::strlen(src);
  std::memmove(out + start, src, length + 1);
  return static_cast<int>(start + length);
}
