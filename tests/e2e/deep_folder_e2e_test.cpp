// The programs started in a folder whose DOS path is past the 64 characters
// DOS allows a current directory: the viewer stands at the root of a drive of
// its own there, goes down into a subfolder and back up through its parent
// entry, and the directory line names each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"

namespace {

constexpr int DIRECTORY_ROW = 23;
constexpr int DIRECTORY_COLUMN = 27;
constexpr int DIRECTORY_CELLS = 46;
constexpr int FIRST_ENTRY_ROW = 6;
constexpr int FIRST_ENTRY_COLUMN = 8;
constexpr int ENTRY_CELLS = 14;

std::string padded(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), ' ');
}

class DeepFolderRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
    // Seven folders of eight characters are past the limit by themselves.
    deep_ = dir_.path("");
    for (const char* name :
         {"LEVEL001", "LEVEL002", "LEVEL003", "LEVEL004", "LEVEL005", "LEVEL006", "LEVEL007"}) {
      deep_ += "/" + std::string(name);
      ASSERT_TRUE(make_folder(deep_));
    }
    ASSERT_TRUE(make_folder(deep_ + "/SUB"));
    zmw::AnimationV3 film;
    film.pictures = {zmw::solid_picture(8, 8, 1)};
    film.frames = {0, CMD_END};
    film_bytes_ = zmw::write_v3(film).size();
    write_file(deep_ + "/FILM.ZM", zmw::write_v3(film));
    write_file(deep_ + "/SUB/INNER.ZM", zmw::write_v3(film));
  }
  RunResult run(const std::string& program, const std::string& script) const {
    write_file(dir_.path("run.txt"), script);
    return run_program(built_program(program),
                       {"--display=none", "--script=" + dir_.path("run.txt")}, deep_,
                       {"XDG_CONFIG_HOME=" + dir_.path("cfg")});
  }
  std::vector<std::string> screen(const std::string& dump) const {
    return lines_of(read_text(dir_.path(dump)));
  }

  TempFolder dir_;
  std::string deep_;
  size_t film_bytes_ = 0;
};

struct Shown {
  const char* dump;
  std::string directory;
  std::vector<std::string> entries;  // the first column, from the top
};

TEST_F(DeepFolderRun, TheViewerGoesDownAndBackUpWithTheRightDirectoryLine) {
  // Films first, then folders: the cursor goes down to the folder each time.
  RunResult r = run("zmview", "wait 1500\ndump-text " + dir_.path("start.txt") +
                                  "\nkey DOWN ENTER\nwait 1000\ndump-text " + dir_.path("sub.txt") +
                                  "\nkey DOWN ENTER\nwait 1000\ndump-text " +
                                  dir_.path("back.txt") + "\nkey ESC\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const Shown expected[] = {
      {"start.txt", "D:\\", {listed_file("FILM", film_bytes_), listed_directory("SUB"), ""}},
      {"sub.txt", "D:\\SUB", {listed_file("INNER", film_bytes_), listed_directory(".."), ""}},
      {"back.txt", "D:\\", {listed_file("FILM", film_bytes_), listed_directory("SUB"), ""}},
  };
  for (const Shown& s : expected) {
    SCOPED_TRACE(s.dump);
    std::vector<std::string> rows = screen(s.dump);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(cells(rows[DIRECTORY_ROW - 1], DIRECTORY_COLUMN, DIRECTORY_CELLS),
              padded(s.directory, DIRECTORY_CELLS));
    for (size_t i = 0; i < s.entries.size(); ++i) {
      EXPECT_EQ(cells(rows[FIRST_ENTRY_ROW - 1 + i], FIRST_ENTRY_COLUMN, ENTRY_CELLS),
                padded(s.entries[i], ENTRY_CELLS))
          << "entry " << i + 1;
    }
  }
}

TEST_F(DeepFolderRun, TheConvertersStartThereToo) {
  for (const char* program : {"zm-conv", "zmconv12"}) {
    SCOPED_TRACE(program);
    if (!file_exists(built_program(program))) GTEST_SKIP() << program << " not built";
    RunResult r = run(program, "wait 100\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
