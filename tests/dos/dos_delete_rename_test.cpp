// A delete and a rename onto the deleted name, as a program replaces a file:
// DOS sees the two steps, the host one rename, so a process that dies
// between them leaves the old file under its name, and the new one takes
// the old one's host name and permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/support/e2e/process.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;

constexpr double TIME_LIMIT_SECONDS = 10;

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

ino_t inode_of(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool dos_exists(const char* name) {
  DosFindData f;
  return dos_find_first(name, 0, f) == DOS_OK;
}

TEST(DosDeleteRename, AProcessGoneAfterTheDeleteLeavesTheOldFile) {
  TestMachine m;
  m.write_file("film.zm", "old");
  m.write_file("FILM.ZM$", "new");
  // Ended with no further call, as a kill would end it.
  ForkedResult r = run_forked(TIME_LIMIT_SECONDS, [](const auto& report) {
    const uint16_t deleted = dos_delete("FILM.ZM");
    report(std::to_string(deleted));
    return 0;
  });
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.report, "0");
  EXPECT_EQ(m.read_file("film.zm"), "old");
}

TEST(DosDeleteRename, TheNewFileTakesTheOldNameAndPermissionsInOneRename) {
  TestMachine m;
  m.write_file("film.zm", "old");
  m.write_file("FILM.ZM$", "new");
  chmod(m.host_path("film.zm").c_str(), 0640);
  chmod(m.host_path("FILM.ZM$").c_str(), 0666);
  const ino_t fresh = inode_of(m.host_path("FILM.ZM$"));
  ASSERT_EQ(dos_delete("FILM.ZM"), DOS_OK);
  ASSERT_EQ(dos_rename("FILM.ZM$", "FILM.ZM"), DOS_OK);
  EXPECT_EQ(names_in(m.root()), std::vector<std::string>{"film.zm"});
  EXPECT_EQ(m.read_file("film.zm"), "new");
  EXPECT_EQ(inode_of(m.host_path("film.zm")), fresh);
  EXPECT_EQ(fs::status(m.host_path("film.zm")).permissions(), fs::perms(0640));
}

TEST(DosDeleteRename, ADeleteAloneIsDoneByTheNextCall) {
  TestMachine m;
  m.write_file("A.DAT", "a");
  m.write_file("B.DAT", "b");
  ASSERT_EQ(dos_delete("A.DAT"), DOS_OK);
  EXPECT_FALSE(dos_exists("A.DAT"));
  EXPECT_FALSE(m.file_exists("A.DAT"));
  // A rename elsewhere does the delete and its own move.
  ASSERT_EQ(dos_delete("B.DAT"), DOS_OK);
  ASSERT_EQ(dos_rename("B.DAT", "C.DAT"), DOS_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(names_in(m.root()), std::vector<std::string>{});
}

TEST(DosDeleteRename, ANameTakenAgainMeanwhileIsKept) {
  TestMachine m;
  m.write_file("FILM.ZM", "old");
  m.write_file("FILM.ZM$", "new");
  ASSERT_EQ(dos_delete("FILM.ZM"), DOS_OK);
  fs::remove(m.host_path("FILM.ZM"));
  m.write_file("FILM.ZM", "theirs");
  EXPECT_EQ(dos_rename("FILM.ZM$", "FILM.ZM"), DOS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(m.read_file("FILM.ZM"), "theirs");
  EXPECT_EQ(m.read_file("FILM.ZM$"), "new");
}

TEST(DosDeleteRename, ADeleteThatCannotBeDoneFailsAtOnce) {
  TestMachine m;
  if (geteuid() == 0) GTEST_SKIP() << "root may change any folder";
  m.write_file("locked/FILM.ZM", "old");
  chmod(m.host_path("locked").c_str(), 0555);
  EXPECT_EQ(dos_delete("LOCKED\\FILM.ZM"), DOS_ERROR_ACCESS_DENIED);
  chmod(m.host_path("locked").c_str(), 0755);
  EXPECT_EQ(m.read_file("locked/FILM.ZM"), "old");
}

}  // namespace
