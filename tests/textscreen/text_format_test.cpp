/*
 * Checks the text formatters against exact strings: numbers padded to a width on either side, and
 * fields composed in one buffer with append_text. The width is a minimum, so longer values are
 * kept whole, and the returned length leaves out the terminating zero.
 */
#include "common/textscreen/text_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct UnsignedCase {
  uint32_t value;
  int width;
  bool left;
  const char* expected;
};

TEST(TextFormat, UnsignedFields) {
  const UnsignedCase cases[] = {
      {655360, 8, false, "  655360"},
      {0, 8, false, "       0"},
      {4294967295u, 8, false, "4294967295"},
      {42, 4, true, "42  "},
      {7, 0, false, "7"},
      {12345678, 8, false, "12345678"},
  };
  for (const auto& c : cases) {
    char out[32];
    const int n = format_unsigned(out, c.value, c.width, c.left);
    EXPECT_EQ(std::string(out), c.expected) << c.value;
    EXPECT_EQ(n, static_cast<int>(std::string(c.expected).size()));
  }
}

TEST(TextFormat, SignedFields) {
  char out[32];
  EXPECT_EQ(format_signed(out, -5, 4), 4);
  EXPECT_STREQ(out, "  -5");
  // INT32_MIN has no positive counterpart in 32 bits, so a formatter cannot simply negate it as an
  // int32_t.
  format_signed(out, INT32_MIN);
  EXPECT_STREQ(out, "-2147483648");
  format_signed(out, 640, 4, true);
  EXPECT_STREQ(out, "640 ");
}

TEST(TextFormat, BuildsComposedFields) {
  // "%-9s%4dK" and "%-9s %2dMb" as the file information uses them.
  char out[64] = {};
  char part[32];
  // Nine columns for the name and four for the number: three spaces follow "Memory" and one more
  // precedes 512.
  format_padded(out, "Memory", 9);
  format_signed(part, 512, 4);
  append_text(out, part);
  append_text(out, "K");
  EXPECT_STREQ(out, "Memory    512K");

  format_padded(out, "A-very-long-name", 9);  // never cut
  EXPECT_STREQ(out, "A-very-long-name");
  EXPECT_EQ(format_right(out, "ab", 5), 5);
  EXPECT_STREQ(out, "   ab");
}

}  // namespace
