// Screenshot files: named by film and time, a new file every time, never
// over anything already at the name, and where the desktop says pictures go.
#include "platform/host/screenshot_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/user_folders.h"
#include "tests/support/e2e/host_files.h"
#include "tests/support/e2e/temp_folder.h"
#include "tests/support/saved_environment.h"

namespace {

// A fixed time makes every file name predictable, so the tests can put obstacles at the exact
// names a save will try. The naming is checked first, then saving into real temporary folders, and
// last the choice of folder from the environment and the desktop's settings file.
const HostLocalTime AT{2026, 12, 18, 20, 15, 2};

TEST(ScreenshotFile, IsNamedByTheFilmWithoutItsExtensionAndTheTime) {
  struct Case {
    const char* film;
    int attempt;
    const char* name;
  };
  // Only the last extension goes, and a dot at the very start isn't taken for one. Without a film
  // the name begins with zmview. The attempt number shows from 2 on.
  const Case cases[] = {
      {"MORNING.ZM", 1, "MORNING-2026-12-18-201502.png"},
      {"MORNING.ZM", 2, "MORNING-2026-12-18-201502-2.png"},
      {"my.film.zm", 1, "my.film-2026-12-18-201502.png"},
      {"", 1, "zmview-2026-12-18-201502.png"},
      {".zm", 1, ".zm-2026-12-18-201502.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(screenshot_name(c.film, AT, c.attempt), c.name) << c.film;
}

TEST(ScreenshotFile, TakesTheNextNameOverAnythingThereAndMakesTheFolder) {
  TempFolder folder;
  const std::string pictures = folder.path("Pictures/zmview");
  const std::string target = folder.path("precious.txt");
  write_file(target, "keep me");
  ASSERT_EQ(system(("mkdir -p " + pictures).c_str()), 0);
  // A plain file, a link to a user file, and a dangling link at the first
  // three names.
  write_file(pictures + "/" + screenshot_name("FILM.ZM", AT, 1), "old");
  // Writing through this link would destroy the user's file, so its text is checked again after
  // the save.
  ASSERT_EQ(symlink(target.c_str(), (pictures + "/" + screenshot_name("FILM.ZM", AT, 2)).c_str()),
            0);
  ASSERT_EQ(symlink(folder.path("nowhere").c_str(),
                    (pictures + "/" + screenshot_name("FILM.ZM", AT, 3)).c_str()),
            0);
  const std::vector<uint8_t> png = {1, 2, 3, 4};
  std::string saved;
  ASSERT_EQ(save_screenshot(pictures, "FILM.ZM", AT, png, saved), 0);
  // The name comes back without its folder; attempts 1 to 3 were taken.
  EXPECT_EQ(saved, screenshot_name("FILM.ZM", AT, 4));
  EXPECT_EQ(read_text(pictures + "/" + saved), std::string("\x01\x02\x03\x04"));
  EXPECT_EQ(read_text(pictures + "/" + screenshot_name("FILM.ZM", AT, 1)), "old");
  EXPECT_EQ(read_text(target), "keep me");
  // Opening the dangling link for writing in the ordinary way would have created this file.
  EXPECT_FALSE(file_exists(folder.path("nowhere")));

  TempFolder fresh;
  ASSERT_EQ(save_screenshot(fresh.path("a/b/zmview"), "", AT, png, saved), 0);
  EXPECT_EQ(saved, "zmview-2026-12-18-201502.png");
  EXPECT_TRUE(file_exists(fresh.path("a/b/zmview/" + saved)));
}

TEST(ScreenshotFile, AFolderThatCannotBeMadeIsAFailureWithNothingWritten) {
  TempFolder folder;
  write_file(folder.path("file"), "x");
  std::string saved;
  // A plain file stands where a parent folder is needed, so making the folder must fail.
  EXPECT_NE(save_screenshot(folder.path("file/zmview"), "F.ZM", AT, {1}, saved), 0);
  EXPECT_EQ(saved, "");
}

TEST(UserFolders, FindThePicturesFolderAsTheDesktopNamesIt) {
  struct Case {
    const char* text;
    const char* folder;
  };
  // A value counts only if it is in closed quotes and is absolute or starts with $HOME as a whole
  // name; $HOMEBOY is another variable. Everything else gives an empty string.
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/u/Bilder"},
      {"# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_PICTURES_DIR=\"/srv/pics\"\n", "/srv/pics"},
      {"  XDG_PICTURES_DIR=\"$HOME\"\n", "/home/u"},
      {"XDG_PICTURES_DIR=\"$HOMEBOY/x\"\n", ""},
      {"XDG_PICTURES_DIR=\"relative/x\"\n", ""},
      {"XDG_PICTURES_DIR=$HOME/unquoted\n", ""},
      {"XDG_PICTURES_DIR=\"$HOME/unclosed\n", ""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pictures_folder_in_user_dirs(c.text, "/home/u"), c.folder) << c.text;
}

class ScreenshotFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The members are built before SetUp runs, so `saved_` is made while the environment is still
    // as the test found it.
    setenv("HOME", home_.root().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_PICTURES_DIR");
  }
  TempFolder home_;
  SavedEnvironment saved_{"HOME", "XDG_CONFIG_HOME", "XDG_PICTURES_DIR"};
};

// The sources are added from the weakest to the strongest, each left in place, so every step shows
// that the new one wins over those before it.
TEST_F(ScreenshotFolder, IsTheEnvironmentsThenUserDirsThenPictures) {
  EXPECT_EQ(user_screenshot_folder(), home_.path("Pictures/zmview"));
  ASSERT_EQ(system(("mkdir -p " + home_.path(".config")).c_str()), 0);
  write_file(home_.path(".config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  EXPECT_EQ(user_screenshot_folder(), home_.path("Bilder/zmview"));
  setenv("XDG_PICTURES_DIR", "/srv/shots", 1);
  EXPECT_EQ(user_screenshot_folder(), "/srv/shots/zmview");
  // A relative value is no folder of the user's.
  setenv("XDG_PICTURES_DIR", "shots", 1);
  EXPECT_EQ(user_screenshot_folder(), home_.path("Bilder/zmview"));
}

TEST_F(ScreenshotFolder, APipeForUserDirsIsNotWaitedOn) {
  ASSERT_EQ(system(("mkdir -p " + home_.path(".config")).c_str()), 0);
  // A blocking open of a pipe for reading waits for a writer, and none ever comes here, so such an
  // open would hang the test.
  ASSERT_EQ(mkfifo(home_.path(".config/user-dirs.dirs").c_str(), 0600), 0);
  EXPECT_EQ(user_screenshot_folder(), home_.path("Pictures/zmview"));
}

}  // namespace
