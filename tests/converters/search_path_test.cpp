// The prefix and pattern a converter's first argument gives.
#include "converters/search_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The argument splits after its last backslash or colon, and what stands before that is the
// prefix, kept as written. The dot in A.B\FILM therefore belongs to the folder and survives, while
// in the name part the dot and what follows give way to .ZM. An empty name becomes *, so D: gives
// D:*.ZM.
TEST(BuildSearch, PrefixIsDriveAndFolderAndTheExtensionIsAlwaysZm) {
  struct Case {
    const char* argument;
    const char* prefix;
    const char* pattern;
  } cases[] = {
      {"C:\\ANIM\\", "C:\\ANIM\\", "C:\\ANIM\\*.ZM"},
      {"FILM", "", "FILM.ZM"},
      {"A*.DAT", "", "A*.ZM"},
      {"FILM.DAT", "", "FILM.ZM"},
      {"C:FILM", "C:", "C:FILM.ZM"},
      {"D:", "D:", "D:*.ZM"},
      {"SUB\\F?LM.ZM", "SUB\\", "SUB\\F?LM.ZM"},
      {"\\ANIM\\*.*", "\\ANIM\\", "\\ANIM\\*.ZM"},
      {"A.B\\FILM", "A.B\\", "A.B\\FILM.ZM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    char prefix[CONVERTER_PATH_SIZE], pattern[CONVERTER_PATH_SIZE];
    ASSERT_TRUE(build_search(c.argument, prefix, pattern));
    EXPECT_STREQ(prefix, c.prefix);
    EXPECT_STREQ(pattern, c.pattern);
  }
}

TEST(BuildSearch, NothingPastTheBuffersIsBuilt) {
  const std::string folder = "C:\\" + std::string(70, 'D') + "\\";  // 74 characters
  // A name without an extension grows by three characters, so CONVERTER_PATH_MAX - 3 is the
  // longest that fits. The bare folder grows by four, from 74 to 78.
  struct Case {
    std::string argument;
    bool fits;
  } cases[] = {
      {std::string(CONVERTER_PATH_MAX, 'A'), false},  // the name gets ".ZM"
      {std::string(CONVERTER_PATH_MAX + 1, 'A'), false},
      {std::string(CONVERTER_PATH_MAX - 3, 'A'), true},
      {folder + "AB", true},    // 76 + ".ZM" = 79
      {folder + "ABC", false},  // 80
      {folder, true},           // "*.ZM" after 74
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument.size());
    // Both start as "x" so that the empty pattern expected on a refusal can only come from
    // build_search clearing it.
    char prefix[CONVERTER_PATH_SIZE] = "x", pattern[CONVERTER_PATH_SIZE] = "x";
    EXPECT_EQ(build_search(c.argument.c_str(), prefix, pattern), c.fits);
    EXPECT_LE(std::string(pattern).size(), static_cast<size_t>(CONVERTER_PATH_MAX));
    if (!c.fits) {
      EXPECT_STREQ(pattern, "");
    }
  }
}

}  // namespace
