// Opens beneath a folder: links that stay inside lead where they point,
// every way out is refused, and pipes are never waited on; the one-step
// open and the walk component by component answer alike.
#include "platform/host/os/host_beneath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/os/host_replace.h"
#include "tests/support/e2e/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A hang kills the test program instead of stalling the suite.
constexpr unsigned HANG_LIMIT_SECONDS = 20;

// root and out are siblings under one base, so "../out/secret" names a file that exists: an open
// that strayed outside would succeed, not fail by luck.
class TempTree {
 public:
  std::string path(const std::string& relative) const { return base_ + "/" + relative; }
  void write(const std::string& relative, const std::string& text) const {
    fs::create_directories(fs::path(path(relative)).parent_path());
    std::ofstream(path(relative), std::ios::binary) << text;
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  TempFolder folder_;
  // Must stay declared after folder_: members are initialised in declaration order, and this one
  // reads it.
  std::string base_ = folder_.root();
};

// Stops at the first error or empty read. The error is not passed on; it shows only as text that
// is too short.
std::string read_all(const HostFile& file) {
  std::string out;
  char buffer[64];
  size_t done = 0;
  while (host_read(file, buffer, sizeof buffer, done) == 0 && done > 0) out.append(buffer, done);
  return out;
}

using Opener = int (*)(const HostRoot&, const std::string&, HostAccess, HostFile&);

class HostBeneath : public ::testing::Test {
 protected:
  void SetUp() override {
    alarm(HANG_LIMIT_SECONDS);
    t.write("root/film", "inside");
    t.write("root/sub/film", "deep");
    t.write("out/secret", "secret");
    const std::string root = t.path("root");
    symlink("film", t.path("root/rel").c_str());
    symlink("../out/secret", t.path("root/up").c_str());
    symlink((root + "/film").c_str(), t.path("root/abs_in").c_str());
    // alias is made further down; a link stores only its text, so its target may come later.
    symlink((t.path("alias") + "/sub/film").c_str(), t.path("root/abs_alias").c_str());
    symlink(t.path("out/secret").c_str(), t.path("root/abs_out").c_str());
    // Starts with the folder's own name and then climbs out, so a matching prefix alone does not
    // put a target inside.
    symlink((root + "/../out/secret").c_str(), t.path("root/abs_dotdot").c_str());
    symlink("loop", t.path("root/loop").c_str());
    symlink("nothing", t.path("root/dangling").c_str());
    symlink("sub", t.path("root/sublink").c_str());
    symlink("../out", t.path("root/subout").c_str());
    symlink("../rel", t.path("root/sub/back").c_str());
    symlink("root", t.path("alias").c_str());
    // Nothing opens the other end, so a plain blocking open for reading would wait until the
    // alarm.
    mkfifo(t.path("root/fifo").c_str(), 0644);
    ASSERT_EQ(host_open_folder(root, beneath.folder), 0);
    // The absolute names by which links may refer to the folder: abs_in starts with the first,
    // abs_alias with the second.
    beneath.names = {root, t.path("alias")};
  }
  // An alarm left pending would kill a later test in the same process.
  void TearDown() override { alarm(0); }
  TempTree t;
  HostRoot beneath;
};

// Both openers must give the same error for the same path, not merely fail: EXDEV for a way out,
// though its target exists, ENOENT for a name that leads nowhere inside, ELOOP for a link to
// itself.
TEST_F(HostBeneath, LinksInsideLeadOnAndEveryWayOutIsRefused) {
  struct Case {
    const char* path;
    int error;
    const char* contents;
  } cases[] = {
      {"film", 0, "inside"},
      {"sub/film", 0, "deep"},
      {"sub/../film", 0, "inside"},
      {"rel", 0, "inside"},
      {"sublink/film", 0, "deep"},
      {"sub/back", 0, "inside"},  // a relative link that climbs, but stays inside
      {"abs_in", 0, "inside"},    // absolute, naming the folder
      {"abs_alias", 0, "deep"},   // absolute, through another name of the folder
      {"up", EXDEV, nullptr},
      {"abs_out", EXDEV, nullptr},
      {"abs_dotdot", EXDEV, nullptr},
      {"subout/secret", EXDEV, nullptr},
      {"../out/secret", EXDEV, nullptr},
      {"sub/../../out/secret", EXDEV, nullptr},
      {"loop", ELOOP, nullptr},
      {"dangling", ENOENT, nullptr},
      {"missing", ENOENT, nullptr},
      {"film/x", ENOTDIR, nullptr},
      {"fifo", EACCES, nullptr},  // a pipe is no file, and is not waited on
  };
  for (Opener open : {&host_open_beneath, &host_open_beneath_by_walk}) {
    const char* how = open == &host_open_beneath ? "one step" : "walk";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(how) + ": " + c.path);
      HostFile file;
      EXPECT_EQ(open(beneath, c.path, HostAccess::read, file), c.error) << std::strerror(c.error);
      EXPECT_EQ(file.is_open(), c.error == 0);
      if (c.contents != nullptr && file.is_open()) {
        EXPECT_EQ(read_all(file), c.contents);
      }
    }
  }
}

// An empty path opens the folder itself, and opening for writing is held to the same boundary as
// reading.
TEST_F(HostBeneath, FoldersAndLooksAreOpenedToo) {
  for (Opener open : {&host_open_beneath, &host_open_beneath_by_walk}) {
    HostFile folder, root, pipe;
    HostInfo info;
    ASSERT_EQ(open(beneath, "sublink", HostAccess::read, folder), 0);
    ASSERT_EQ(host_info(folder, info), 0);
    EXPECT_EQ(info.kind, HostKind::folder);
    ASSERT_EQ(open(beneath, "", HostAccess::read, root), 0);
    ASSERT_EQ(host_info(root, info), 0);
    EXPECT_EQ(info.kind, HostKind::folder);
    // Looking at a pipe opens nothing that could wait.
    ASSERT_EQ(open(beneath, "fifo", HostAccess::look, pipe), 0);
    ASSERT_EQ(host_info(pipe, info), 0);
    EXPECT_EQ(info.kind, HostKind::other);
    HostFile written;
    EXPECT_EQ(open(beneath, "up", HostAccess::write, written), EXDEV);
  }
  // The error code is not enough: an opener that truncated the target before refusing it would
  // still return EXDEV, but leave this file empty.
  EXPECT_EQ(t.read("out/secret"), "secret");
}

class HostReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    alarm(HANG_LIMIT_SECONDS);
    t.write("cfg/keep", "old");
    t.write("victim", "victim");
    symlink(t.path("victim").c_str(), t.path("cfg/planted").c_str());
    ASSERT_EQ(host_open_folder(t.path("cfg"), folder), 0);
  }
  void TearDown() override { alarm(0); }
  // The listing is sorted, so `expected` must be given in sorted order. Equality also shows that
  // no temporary's name is left in the folder.
  bool only(const std::vector<std::string>& expected) {
    std::vector<std::string> names;
    host_list(folder, names);
    std::sort(names.begin(), names.end());
    return names == expected;
  }
  // A failed ASSERT here returns from this helper only; the calling test goes on to its commit.
  void write(HostReplacement& r, const std::string& text) {
    size_t done = 0;
    ASSERT_EQ(host_write(r.file(), text.data(), text.size(), done), 0);
    ASSERT_EQ(done, text.size());
  }
  TempTree t;
  HostFile folder;
};

// The mode given to begin must not win over that of an existing file: under a umask of 022, 0666
// would come out as 0644, not 0640.
TEST_F(HostReplace, TheNameChangesOnlyAtCommitAndKeepsItsBits) {
  fs::permissions(t.path("cfg/keep"), fs::perms(0640));
  HostReplacement r;
  ASSERT_EQ(r.begin(folder, "keep", 0666), 0);
  write(r, "new");
  EXPECT_EQ(t.read("cfg/keep"), "old");  // not before the commit
  ASSERT_EQ(r.commit(), 0);
  EXPECT_EQ(t.read("cfg/keep"), "new");
  EXPECT_EQ(fs::status(t.path("cfg/keep")).permissions(), fs::perms(0640));
  EXPECT_TRUE(only({"keep", "planted"}));
}

// Two ways to give up: a noted error, which commit must hand back instead of replacing the file,
// and destruction without a commit. Each block ends its replacement before the folder is checked.
TEST_F(HostReplace, AFailedWriteOrAnAbandonLeavesTheOldFile) {
  {
    HostReplacement r;
    ASSERT_EQ(r.begin(folder, "keep", 0666), 0);
    write(r, "partial");
    r.note_failure(ENOSPC);
    EXPECT_EQ(r.commit(), ENOSPC);
  }
  {
    HostReplacement r;
    ASSERT_EQ(r.begin(folder, "keep", 0666), 0);
    write(r, "dropped");
  }  // gone without a commit
  EXPECT_EQ(t.read("cfg/keep"), "old");
  EXPECT_TRUE(only({"keep", "planted"}));
}

TEST_F(HostReplace, ALinkAtThePlaceIsReplacedNeverFollowed) {
  HostReplacement r;
  ASSERT_EQ(r.begin(folder, "planted", 0666), 0);
  write(r, "settings");
  ASSERT_EQ(r.commit(), 0);
  EXPECT_EQ(t.read("victim"), "victim");
  // symlink_status looks at the name itself; status would follow a link and find a regular file
  // even if the link were still there.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t.path("cfg/planted"))));
  EXPECT_EQ(t.read("cfg/planted"), "settings");
}

TEST_F(HostReplace, ANewNameTakenMeanwhileIsNotOverwritten) {
  HostReplacement r;
  ASSERT_EQ(r.begin(folder, "fresh", 0666), 0);
  write(r, "mine");
  t.write("cfg/fresh", "theirs");
  // "fresh" did not exist at begin, so commit may only create it, unlike "keep", which it
  // replaces. r is still alive at the listing below, so the failed commit itself must leave no
  // temporary's name.
  EXPECT_EQ(r.commit(), EEXIST);
  EXPECT_EQ(t.read("cfg/fresh"), "theirs");
  EXPECT_TRUE(only({"fresh", "keep", "planted"}));
}

}  // namespace
