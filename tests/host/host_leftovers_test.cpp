// Temporaries name their owner, so the first replacement a run makes in a
// folder removes what runs killed there left, and nothing else: not a living
// run's, not a file that only looks like one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/os/host_owner.h"
#include "platform/host/os/host_private_folder.h"
#include "platform/host/os/host_replace.h"
#include "tests/support/e2e/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The id of a process that has ended (and been waited for).
std::string ended_pid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return std::to_string(child);
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HostOwner, AMarkTellsALivingOwnerFromAGoneOne) {
  const std::string mine = host_owner_mark();
  EXPECT_FALSE(host_owner_gone(mine));
  EXPECT_TRUE(host_owner_gone(ended_pid() + "-1"));
  // Our own id with another start time: a process that had the id before.
  const std::string pid = mine.substr(0, mine.find('-'));
  EXPECT_TRUE(host_owner_gone(pid + "-1"));
  for (const char* malformed : {"", "12", "-5", "12-", "a-1", "1-2-3"})
    EXPECT_FALSE(host_owner_gone(malformed)) << malformed;
  std::string rest;
  EXPECT_EQ(host_owner_mark_in("42-77-3.tmp", &rest), "42-77");
  EXPECT_EQ(rest, "-3.tmp");
}

TEST(HostLeftovers, TheFirstReplacementInAFolderRemovesDeadOwnersTemporaries) {
  TempFolder t;
  const std::string gone = ended_pid();
  const std::string dead = ".FILM.ZM$.zm" + gone + "-1-0.tmp";
  const std::string dead_folder = ".DIR.zm" + gone + "-1-0.tmp";
  const std::string living = ".FILM.ZM$.zm" + host_owner_mark() + "-7.tmp";
  const std::vector<std::string> kept = {
      living,
      ".notes.zm12.tmp",       // no owner in it
      ".FILM.zm" + gone,       // not a temporary's name
      "FILM.ZM$.zm1-1-0.tmp",  // not hidden
  };
  for (const std::string& name : kept) std::ofstream(t.path(name)) << "keep";
  std::ofstream(t.path(dead)) << "left by a killed run";
  fs::create_directory(t.path(dead_folder));  // only files go

  HostFile folder;
  ASSERT_EQ(host_open_folder(t.root(), folder), 0);
  HostReplacement r;
  ASSERT_EQ(r.begin(folder, "FILM.ZM", 0666), 0);
  r.abandon();
  std::vector<std::string> expected = kept;
  expected.push_back(dead_folder);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(t.root()), expected);
}

TEST(HostLeftovers, APrivateFolderOfAKilledRunGoesWithTheNextRunOfItsProgram) {
  TempFolder t;
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string restore = saved != nullptr ? saved : "";
  setenv("XDG_RUNTIME_DIR", t.root().c_str(), 1);
  const std::string gone = ended_pid();
  const std::string dead = "zm-test-" + gone + "-1.Ab12Cd";
  const std::vector<std::string> kept = {
      "zm-test-" + host_owner_mark() + ".Xy34Zw",  // a living run's
      "zm-other-" + gone + "-1.Ab12Cd",            // another program's
      "zm-test.Ab12Cd",                            // no owner in its name
  };
  for (const std::string& name : kept) fs::create_directory(t.path(name));
  fs::create_directory(t.path(dead));
  std::ofstream(t.path(dead + "/FILM.ZM")) << "a copy of a film";
  {
    HostPrivateFolder folder;
    std::string error;
    ASSERT_TRUE(folder.create("zm-test", error)) << error;
    EXPECT_EQ(folder.path().rfind(t.root() + "/zm-test-" + host_owner_mark() + ".", 0), 0u)
        << folder.path();
    std::vector<std::string> expected = kept;
    expected.push_back(fs::path(folder.path()).filename());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(t.root()), expected);
  }
  if (saved != nullptr)
    setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
