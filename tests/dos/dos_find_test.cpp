// Find first / find next: attributes, the directory's own entries, patterns.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/dos/dos.h"
#include "tests/support/test_machine.h"

namespace {

// Searches a small folder tree and checks which entries come back, with which attributes and in
// what state the search is left. find_all gathers a whole search into a map, so order and repeats
// are lost; tests that care about either step through dos_find_first and dos_find_next themselves.
// Each search is carried on through its own DosFindData, which must come from a successful
// find-first.
std::map<std::string, uint8_t> find_all(const char* pattern, uint8_t attributes) {
  std::map<std::string, uint8_t> found;
  DosFindData f;
  // Any error ends the loop, so a bad path and an empty result look the same here.
  for (uint16_t r = dos_find_first(pattern, attributes, f); r == DOS_OK; r = dos_find_next(f))
    found[f.name] = f.attributes;
  return found;
}

class DosFind : public ::testing::Test {
 protected:
  void SetUp() override {
    m.write_file("FILM.ZM", std::string(1234, 'x'));
    m.write_file("RO.ZM", "r");
    chmod(m.host_path("RO.ZM").c_str(), 0444);
    // Names with a leading dot count as hidden, and they get aliases: this file is SECRET~1.ZM and
    // the .git folder GIT~1.
    m.write_file(".secret.zm", "s");
    m.write_file("NOTES.TXT", "n");
    m.write_file("ANIM/INNER.ZM", "i");
    m.write_file(".git/config", "");
  }
  TestMachine m;
};

// A file the host protects is listed as any other: its permissions are no
// DOS attribute.
TEST_F(DosFind, AttributesAndTheMask) {
  using Found = std::map<std::string, uint8_t>;
  EXPECT_EQ(find_all("*.*", 0), (Found{{"FILM.ZM", DOS_ATTR_ARCHIVE},
                                       {"NOTES.TXT", DOS_ATTR_ARCHIVE},
                                       {"RO.ZM", DOS_ATTR_ARCHIVE}}));
  // The mask adds kinds of entries to the plain files; it does not select directories alone.
  EXPECT_EQ(find_all("*.*", DOS_ATTR_DIRECTORY), (Found{{"ANIM", DOS_ATTR_DIRECTORY},
                                                        {"FILM.ZM", DOS_ATTR_ARCHIVE},
                                                        {"NOTES.TXT", DOS_ATTR_ARCHIVE},
                                                        {"RO.ZM", DOS_ATTR_ARCHIVE}}));
  Found hidden = find_all("*.*", DOS_ATTR_HIDDEN);
  // The three plain files and SECRET~1.ZM; .git is a directory too, so it stays out.
  EXPECT_EQ(hidden.size(), 4u);
  EXPECT_EQ(hidden["SECRET~1.ZM"], DOS_ATTR_ARCHIVE | DOS_ATTR_HIDDEN);
  // A hidden directory needs both bits.
  EXPECT_EQ(find_all("*.*", DOS_ATTR_DIRECTORY).count("GIT~1"), 0u);
  EXPECT_EQ(find_all("*.*", DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN)["GIT~1"],
            DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN);
  // The volume bit is the exception: with it alone not even plain files are listed.
  EXPECT_TRUE(find_all("*.*", DOS_ATTR_VOLUME).empty());
}

TEST_F(DosFind, SizeTimeAndPatterns) {
  DosFindData f;
  ASSERT_EQ(dos_find_first("FILM.ZM", 0, f), DOS_OK);
  EXPECT_EQ(f.size, 1234u);
  // The top seven bits count years from 1980, so 40 is 2020.
  EXPECT_GE(f.write_date >> 9, 40);  // a year after 2020
  EXPECT_EQ(dos_find_next(f), DOS_ERROR_NO_MORE_FILES);
  EXPECT_EQ(dos_find_next(f), DOS_ERROR_NO_MORE_FILES);
  EXPECT_EQ(find_all("*.ZM", 0).size(), 2u);
  EXPECT_EQ(find_all("C:\\ANIM\\*.ZM", 0).size(), 1u);
  // In a folder that exists, no match is "no more files" even on the first call; only a bad folder
  // gives a path error.
  EXPECT_EQ(dos_find_first("*.XYZ", 0, f), DOS_ERROR_NO_MORE_FILES);
  EXPECT_EQ(dos_find_first("NOSUCH\\*.*", 0, f), DOS_ERROR_PATH_NOT_FOUND);
}

TEST_F(DosFind, SubdirectoriesListTheirOwnEntriesFirst) {
  ASSERT_EQ(dos_chdir("ANIM"), DOS_OK);
  DosFindData f;
  ASSERT_EQ(dos_find_first("*.*", DOS_ATTR_DIRECTORY, f), DOS_OK);
  EXPECT_STREQ(f.name, ".");
  EXPECT_EQ(f.attributes, DOS_ATTR_DIRECTORY);
  ASSERT_EQ(dos_find_next(f), DOS_OK);
  EXPECT_STREQ(f.name, "..");
  EXPECT_EQ(f.attributes, DOS_ATTR_DIRECTORY);
  ASSERT_EQ(dos_find_next(f), DOS_OK);
  EXPECT_STREQ(f.name, "INNER.ZM");
  EXPECT_EQ(dos_find_next(f), DOS_ERROR_NO_MORE_FILES);
  // Not without the directory bit, and never at the root.
  EXPECT_EQ(find_all("*.*", 0).count(".."), 0u);
  // The full path is needed, as ANIM is still the current directory.
  EXPECT_EQ(find_all("C:\\*.*", DOS_ATTR_DIRECTORY).count(".."), 0u);
}

TEST_F(DosFind, InterleavedSearchesKeepTheirPlaces) {
  DosFindData outer, inner;
  ASSERT_EQ(dos_find_first("*.ZM", 0, outer), DOS_OK);
  std::string first = outer.name;
  // Started while the outer search is half done; it must neither move nor end that one.
  ASSERT_EQ(dos_find_first("*.TXT", 0, inner), DOS_OK);
  EXPECT_STREQ(inner.name, "NOTES.TXT");
  ASSERT_EQ(dos_find_next(outer), DOS_OK);
  EXPECT_NE(first, outer.name);
  EXPECT_EQ(dos_find_next(inner), DOS_ERROR_NO_MORE_FILES);
}

// Between find-first and find-next a file is removed and one added, by the
// program itself or from outside: the removed one is not found (its entry is
// gone, as on a DOS disk), and every file there throughout is found once.
TEST_F(DosFind, AFolderChangingUnderTheSearch) {
  // Both passes use the same folder, so LATE.ZM is written anew at the start and ADDED.ZM removed
  // at the end.
  for (bool from_outside : {false, true}) {
    SCOPED_TRACE(from_outside ? "from outside" : "by the program");
    m.write_file("LATE.ZM", "l");
    DosFindData f;
    ASSERT_EQ(dos_find_first("*.ZM", 0, f), DOS_OK);
    std::map<std::string, int> seen{{f.name, 1}};
    // The search must stand before LATE.ZM when that file goes; had LATE.ZM been returned already,
    // the check below would mean nothing.
    ASSERT_STREQ(f.name, "FILM.ZM");
    if (from_outside) {
      ASSERT_EQ(unlink(m.host_path("LATE.ZM").c_str()), 0);
      m.write_file("ADDED.ZM", "a");
    } else {
      ASSERT_EQ(dos_delete("LATE.ZM"), DOS_OK);
      uint16_t handle = 0;
      ASSERT_EQ(dos_create("ADDED.ZM", 0, handle), DOS_OK);
      ASSERT_EQ(dos_close(handle), DOS_OK);
    }
    while (dos_find_next(f) == DOS_OK) ++seen[f.name];
    EXPECT_EQ(seen.count("LATE.ZM"), 0u);
    EXPECT_EQ(seen["FILM.ZM"], 1);
    EXPECT_EQ(seen["RO.ZM"], 1);
    // A file added during the search may be found or missed, but not found twice. A missed one
    // reads as 0 here, since the map makes the entry.
    EXPECT_LE(seen["ADDED.ZM"], 1);
    ASSERT_EQ(unlink(m.host_path("ADDED.ZM").c_str()), 0);
  }
}

}  // namespace
