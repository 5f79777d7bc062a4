// Host names and values in messages: characters pass, controls and broken
// UTF-8 are shown as \xNN.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/os/host_shown_text.h"

namespace {

// Each raw string goes through host_shown_text once and is compared with the exact text wanted.
// Valid UTF-8 passes unless it encodes a control: C2 9B is well formed but is a C1 code, so both
// bytes are shown as hex, while C2 A0 passes.
TEST(ShownText, ControlsAndBrokenUtf8AreShownAsHexAndCharactersPass) {
  // The strings are std::string so that a zero byte can be inside one. The C1 literal is split
  // because a hex escape would swallow the 2 after it.
  const struct {
    const char* what;
    std::string raw;
    std::string shown;
  } cases[] = {
      {"plain", "MORNING.ZM", "MORNING.ZM"},
      {"characters of any script", "caff\xC3\xA8 \xE2\x82\xAC \xF0\x9F\x8E\xAC",
       "caff\xC3\xA8 \xE2\x82\xAC \xF0\x9F\x8E\xAC"},
      {"a title change", "\x1B]0;owned\x07.zm", "\\x1B]0;owned\\x07.zm"},
      {"a screen clear", "\x1B[2J", "\\x1B[2J"},
      {"a line end and a tab", "a\nb\tc", "a\\x0Ab\\x09c"},
      {"DEL", "a\x7F", "a\\x7F"},
      {"a raw C1 byte",
       "a\x9B"
       "2J",
       "a\\x9B2J"},
      {"C1 codes in UTF-8", "\xC2\x9B\xC2\x9C\xC2\x9D\xC2\x85",
       "\\xC2\\x9B\\xC2\\x9C\\xC2\\x9D\\xC2\\x85"},
      {"the first character past C1", "\xC2\xA0", "\xC2\xA0"},
      {"a sequence cut short", "a\xE2\x82", "a\\xE2\\x82"},
      {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"past the last code", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"a lone continuation byte", "\x80x", "\\x80x"},
      {"a zero byte", std::string("a\0b", 3), "a\\x00b"},
  };
  for (const auto& c : cases) EXPECT_EQ(host_shown_text(c.raw), c.shown) << c.what;
}

}  // namespace
