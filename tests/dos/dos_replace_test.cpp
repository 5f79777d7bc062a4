// A create writes beside its name and replaces it only at a close after
// every write went well: a full disk keeps the old file, a link at the
// place is replaced and never followed, a name taken meanwhile is kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/support/e2e/process.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;

constexpr double TIME_LIMIT_SECONDS = 10;
constexpr const char* OLD = "the old settings, thirty-one by";

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

uint16_t write_text(uint16_t handle, const std::string& text, uint16_t& done) {
  return dos_write_bytes(handle, text.data(), static_cast<uint16_t>(text.size()), done);
}

TEST(DosReplace, AFullDiskKeepsTheOldFileWhole) {
  TestMachine m;
  m.write_file("SET.CFG", OLD);
  // The file size limit stands in for a full disk: writes come back short.
  ForkedResult r = run_forked(TIME_LIMIT_SECONDS, [](const auto& report) {
    signal(SIGXFSZ, SIG_IGN);
    constexpr rlim_t LIMIT = 16;
    rlimit limit{LIMIT, LIMIT};
    setrlimit(RLIMIT_FSIZE, &limit);
    uint16_t h = 0;
    if (dos_create("SET.CFG", 0, h) != DOS_OK) return 1;
    uint16_t done = 0;
    uint16_t written = write_text(h, std::string(64, 'n'), done);
    uint16_t closed = dos_close(h);
    report(std::to_string(written) + " " + std::to_string(done) + " " + std::to_string(closed));
    return 0;
  });
  ASSERT_TRUE(r.finished);
  ASSERT_EQ(r.status, 0);
  int written = -1, done = -1, closed = -1;
  ASSERT_EQ(std::sscanf(r.report.c_str(), "%d %d %d", &written, &done, &closed), 3);
  EXPECT_EQ(written, DOS_OK);  // a full disk shows as a short count
  EXPECT_EQ(done, 16);
  EXPECT_EQ(closed, DOS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(m.read_file("SET.CFG"), OLD);
  EXPECT_EQ(names_in(m.root()), std::vector<std::string>{"SET.CFG"});  // no temporary left
}

TEST(DosReplace, TheOldFileStaysUntilCloseAndTheHandleReadsBack) {
  TestMachine m;
  m.write_file("SET.CFG", OLD);
  uint16_t h = 0;
  ASSERT_EQ(dos_create("SET.CFG", 0, h), DOS_OK);
  uint16_t done = 0;
  ASSERT_EQ(write_text(h, "fresh", done), DOS_OK);
  uint32_t position = 0, length = 0;
  ASSERT_EQ(dos_seek(h, DOS_SEEK_SET, 0, position), DOS_OK);
  char back[8] = {};
  ASSERT_EQ(dos_read_bytes(h, back, sizeof back, done), DOS_OK);
  EXPECT_EQ(std::string(back, done), "fresh");
  ASSERT_EQ(dos_file_length(h, length), DOS_OK);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(m.read_file("SET.CFG"), OLD);
  // The temporary is hidden from DOS listings.
  DosFindData f;
  std::vector<std::string> listed;
  for (uint16_t r = dos_find_first("*.*", 0, f); r == DOS_OK; r = dos_find_next(f))
    listed.emplace_back(f.name);
  EXPECT_EQ(listed, std::vector<std::string>{"SET.CFG"});
  ASSERT_EQ(dos_close(h), DOS_OK);
  EXPECT_EQ(m.read_file("SET.CFG"), "fresh");
  EXPECT_EQ(names_in(m.root()), std::vector<std::string>{"SET.CFG"});
}

TEST(DosReplace, ALinkAtThePlaceIsReplacedNeverFollowed) {
  TestMachine m;
  m.write_file("elsewhere/victim", "victim");
  m.write_file("REAL.CFG", "real");
  // On Z: (the config folder) a link is followed to find the file; on a
  // drive a link that stays inside names its target.
  fs::create_symlink(m.host_path("elsewhere/victim"), m.host_path("ZMVIEW.CFG"));
  fs::create_symlink("REAL.CFG", m.host_path("LINK.CFG"));
  for (const char* path : {"Z:\\ZMVIEW.CFG", "C:\\LINK.CFG"}) {
    SCOPED_TRACE(path);
    uint16_t h = 0, done = 0;
    ASSERT_EQ(dos_create(path, 0, h), DOS_OK);
    ASSERT_EQ(write_text(h, "settings", done), DOS_OK);
    ASSERT_EQ(dos_close(h), DOS_OK);
  }
  EXPECT_EQ(m.read_file("elsewhere/victim"), "victim");
  EXPECT_EQ(m.read_file("REAL.CFG"), "real");
  for (const char* name : {"ZMVIEW.CFG", "LINK.CFG"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m.host_path(name)))) << name;
    EXPECT_EQ(m.read_file(name), "settings") << name;
  }
}

TEST(DosReplace, ANameTakenWhileTheFileIsWrittenIsKept) {
  TestMachine m;
  uint16_t h = 0, done = 0;
  ASSERT_EQ(dos_create("NEW.DAT", 0, h), DOS_OK);
  ASSERT_EQ(write_text(h, "mine", done), DOS_OK);
  m.write_file("NEW.DAT", "theirs");
  EXPECT_EQ(dos_close(h), DOS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(m.read_file("NEW.DAT"), "theirs");
  EXPECT_EQ(names_in(m.root()), std::vector<std::string>{"NEW.DAT"});
}

TEST(DosStandardHandles, OneAndTwoReachTheHostsOutputAndError) {
  TestMachine m;
  ForkedResult r = run_forked(TIME_LIMIT_SECONDS, [](const auto& report) {
    std::string seen;
    for (int fd : {1, 2}) {
      int pipe_fds[2];
      if (pipe(pipe_fds) != 0) return 1;
      dup2(pipe_fds[1], fd);
      close(pipe_fds[1]);
      uint16_t done = 0;
      std::string text = "to " + std::to_string(fd) + ";";
      if (write_text(static_cast<uint16_t>(fd), text, done) != DOS_OK || done != text.size())
        return 2;
      char buffer[16];
      ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
      if (n > 0) seen.append(buffer, static_cast<size_t>(n));
      close(pipe_fds[0]);
    }
    report(seen);
    return 0;
  });
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.report, "to 1;to 2;");
  uint16_t done = 0;
  EXPECT_EQ(write_text(0, "x", done), DOS_ERROR_INVALID_HANDLE);  // input only
}

}  // namespace
