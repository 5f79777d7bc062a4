// The window's remembered size and full-screen state: what is read back
// from a file that may hold anything, and how it is written.
#include "platform/host/window_memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/e2e/host_files.h"
#include "tests/support/e2e/temp_folder.h"

namespace {

struct ParseCase {
  const char* text;
  std::optional<WindowPlacement> expected;
};

// The smallest size taken is 640 by 480, so 639 or 479 refuses the whole placement even when the
// other number is fine. A full_screen value such as 2 only falls back to windowed and keeps the
// size.
TEST(WindowMemory, ReadsOnlySizesInRangeAndIgnoresWhatItDoesNotKnow) {
  const ParseCase cases[] = {
      {"width=900\nheight=700\nfull_screen=0\n", WindowPlacement{900, 700, false}},
      {"width=900\r\nheight=700\r\nfull_screen=1\r\n", WindowPlacement{900, 700, true}},
      {"full_screen=1\nheight=480\nwidth=640\n", WindowPlacement{640, 480, true}},
      {"width=900\nheight=700\nfull_screen=2\ncolour=red\n", WindowPlacement{900, 700, false}},
      // Later lines win, as in a file edited by hand.
      {"width=700\nwidth=900\nheight=700\n", WindowPlacement{900, 700, false}},
      {"width=639\nheight=700\n", std::nullopt},
      {"width=900\nheight=479\n", std::nullopt},
      {"width=900\nheight=99999\n", std::nullopt},
      {"width=-900\nheight=700\n", std::nullopt},
      {"width=900x\nheight=700\n", std::nullopt},
      {"width= 900\nheight=700\n", std::nullopt},
      {"width=99999999999999999999\nheight=700\n", std::nullopt},
      {"height=700\n", std::nullopt},
      {"", std::nullopt},
      {"\x89PNG\r\n\x1a\n", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(parse_window_placement(c.text), c.expected) << c.text;
  }
}

TEST(WindowMemory, WhatIsSavedIsLoadedAndReplacesTheFileWhole) {
  TempFolder folder;
  const std::string settings = folder.path("config/zmview");
  ASSERT_TRUE(save_window_placement(settings, {1000, 750, true}));
  EXPECT_EQ(load_window_placement(settings), (WindowPlacement{1000, 750, true}));
  // The second width is shorter, 800 after 1000, and the exact comparison below would show any
  // bytes left over from the first save.
  ASSERT_TRUE(save_window_placement(settings, {800, 600, false}));
  EXPECT_EQ(load_window_placement(settings), (WindowPlacement{800, 600, false}));
  EXPECT_EQ(read_text(settings + "/window.ini"), format_window_placement({800, 600, false}));
}

TEST(WindowMemory, ALinkInItsPlaceIsNeitherReadNorFollowedOnWrite) {
  TempFolder folder;
  const std::string settings = folder.path("cfg");
  const std::string target = folder.path("elsewhere.txt");
  const std::string kept = "width=900\nheight=700\n";
  // The target holds a valid 900 by 700, so an empty answer from the load can only mean that the
  // link was refused.
  write_file(target, kept);
  ASSERT_EQ(mkdir(settings.c_str(), 0700), 0);
  ASSERT_EQ(symlink(target.c_str(), (settings + "/window.ini").c_str()), 0);
  EXPECT_EQ(load_window_placement(settings), std::nullopt);
  // Saving must put a regular file where the link was: the target keeps its text, and the load
  // that refused the link now reads 640 by 480.
  ASSERT_TRUE(save_window_placement(settings, {640, 480, false}));
  EXPECT_EQ(read_text(target), kept);
  EXPECT_EQ(load_window_placement(settings), (WindowPlacement{640, 480, false}));
}

TEST(WindowMemory, APipeInItsPlaceIsNotWaitedOn) {
  TempFolder folder;
  const std::string settings = folder.path("cfg");
  ASSERT_EQ(mkdir(settings.c_str(), 0700), 0);
  // Opening a pipe for reading normally blocks until a writer opens it, and here no writer comes.
  ASSERT_EQ(mkfifo((settings + "/window.ini").c_str(), 0600), 0);
  // The steady clock does not jump when the system time is changed.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(load_window_placement(settings), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(WindowMemory, AFileTooLongToBeOursCountsAsAbsent) {
  TempFolder folder;
  const std::string settings = folder.path("cfg");
  ASSERT_EQ(mkdir(settings.c_str(), 0700), 0);
  // The file starts with a valid 900 by 700 and the parser skips lines it does not know, so only
  // the length, 21 + 8192 = 8213 bytes, can turn it down.
  write_file(settings + "/window.ini", "width=900\nheight=700\n" + std::string(8192, '#'));
  EXPECT_EQ(load_window_placement(settings), std::nullopt);
}

}  // namespace
