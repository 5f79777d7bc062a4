// A film named on a command line as people name it: with or without its
// extension, in any script, with spaces; what names something stays itself.
#include "platform/host/film_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/e2e/temp_folder.h"

namespace {

// "ünïcödé", in UTF-8.
const std::string UNICODE_NAME = "\u00fcn\u00efc\u00f6d\u00e9";

TEST(HostFilmPath, TheExtensionMayBeLeftOut) {
  TempFolder dir;
  const std::string films[] = {"GOOD.ZM",   "with space.ZM", UNICODE_NAME + ".zm", "Sunset.Zm",
                               "sunset.ZM", "NOTES",         "NOTES.zm",           "film.txt"};
  for (const std::string& name : films) std::ofstream(dir.path(name)) << "x";
  std::filesystem::create_directory(dir.path("GOOD"));
  std::filesystem::create_directory(dir.path("sub"));
  std::ofstream(dir.path("sub/Inner.zm")) << "x";
  const struct {
    std::string named, found;
  } cases[] = {
      {"with space", "with space.ZM"},
      {UNICODE_NAME, UNICODE_NAME + ".zm"},
      {"Sunset", "Sunset.Zm"},  // the name's case is the user's
      {"sunset", "sunset.ZM"},
      {"sub/Inner", "sub/Inner.zm"},
      {"GOOD", "GOOD"},    // a folder of that name is what is meant
      {"NOTES", "NOTES"},  // so is a file
      {"with space.ZM", "with space.ZM"},
      {"film", "film"},  // only the film extension is added
      {"A.ZM", "A.ZM"},  // nothing there: as given
      {"missing", "missing"},
      {"sub/", "sub/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    EXPECT_EQ(host_film_path(dir.path(c.named)), dir.path(c.found));
  }
}

TEST(HostFilmPath, ARelativeNameStaysRelative) {
  TempFolder dir;
  std::ofstream(dir.path("MORNING.ZM")) << "x";
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.root());
  EXPECT_EQ(host_film_path("MORNING"), "MORNING.ZM");
  EXPECT_EQ(host_film_path("./MORNING"), "./MORNING.ZM");
  EXPECT_EQ(host_film_path(""), "");
  std::filesystem::current_path(before);
}

}  // namespace
