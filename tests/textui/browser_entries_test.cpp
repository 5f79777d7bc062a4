/*
 * Checks the table behind the file browser without running its key loop: the text of an entry, the
 * sort order, the directory scan, tagging and deletion. Tests of text and order fill the table by
 * hand and call one routine; scan tests put files on the test machine's disk and let
 * list_directory build the table. Either way the result is read back from the global browser and
 * shell state. Entries count from 1, so slot 0 holds none.
 */
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "platform/devices/speaker.h"
#include "tests/textui/browser_test_support.h"

using namespace browser_test;

namespace {

struct SizeCase {
  const char* name;
  uint32_t size;
  const char* text;
};

// Sizes are cut, not rounded: 10239999 / 1024 gives 9999K, while 10240000 is exactly 10000K and
// turns into 10240000 / 1048576 = 9Mb. From 100 * 1048576 = 104857600 on, the text is the fixed
// >99Mb, so it stays within 14 characters even for the largest 32-bit size.
TEST(FileEntryText, SizeInKilobytesBelow10000AndMegabytesAbove) {
  const SizeCase cases[] = {
      {"FILM", 0, "FILM        0K"},        {"FILM", 1023, "FILM        0K"},
      {"ABCDEFGH", 1024, "ABCDEFGH    1K"}, {"FILM", 10239999, "FILM     9999K"},
      {"FILM", 10240000, "FILM       9Mb"}, {"A", 104857599, "A         99Mb"},
      {"A", 104857600, "A        >99Mb"},   {"ABCDEFGH", 0xFFFFFFFF, "ABCDEFGH >99Mb"},
  };
  for (const SizeCase& c : cases) {
    char text[ENTRY_TEXT_SIZE] = {};
    format_file_entry(text, c.name, c.size);
    EXPECT_STREQ(text, c.text) << c.size;
    EXPECT_LE(std::strlen(text), 14u);
  }
}

// Text i goes to slot i + 1. The copy checks no bounds, so a text must fit ENTRY_TEXT_SIZE with
// its final zero, and there may be at most MAX_ENTRIES texts.
void fill_table(const std::vector<std::string>& texts) {
  reset_browser_state();
  for (size_t i = 0; i < texts.size(); ++i) {
    std::strcpy(browser.entry_table[i + 1].text, texts[i].c_str());
  }
  browser.entry_count = static_cast<int>(texts.size());
}

std::vector<std::string> table_texts() {
  std::vector<std::string> out;
  for (int n = 1; n <= browser.entry_count; ++n) out.push_back(entry_text(n));
  return out;
}

// Plain byte order gives this grouping: the backslash (0x5C) sorts after digits and capitals, so
// directories follow the files, and '.' (0x2E) puts the parent before the other directories. The
// underscore (0x5F) puts A_B after AB.
TEST(SortEntries, FilesByNameThenParentThenDirectories) {
  fill_table({"\\SUB", "ZOO         1K", "\\..", "A_B         2K", "\\ABC", "A1          3K",
              "AB          4K", "\\A"});
  browser.entry_table[2].tagged = 1;  // tags belong to the slot, not the text
  sort_entries(1, browser.entry_count);
  const std::vector<std::string> expected = {"A1          3K", "AB          4K", "A_B         2K",
                                             "ZOO         1K", "\\..",           "\\A",
                                             "\\ABC",          "\\SUB"};
  EXPECT_EQ(table_texts(), expected);
  EXPECT_EQ(browser.entry_table[2].tagged, 1);
}

// As signed chars, 0x80 and 0xE9 would be negative and sort before Z.
TEST(SortEntries, ComparesBytesAsUnsigned) {
  fill_table({"\xE9X", "Z", "\x80", "a"});
  sort_entries(1, 4);
  const std::vector<std::string> expected = {"Z", "a", "\x80", "\xE9X"};
  EXPECT_EQ(table_texts(), expected);
}

TEST(SortEntries, FullTableOfRandomTextsWithDuplicates) {
  std::mt19937 random(7);
  std::vector<std::string> texts;
  // One to four letters out of three allow only 3 + 9 + 27 + 81 = 120 different texts, so a table
  // of 300 must hold duplicates. The fixed seed repeats the same texts on each run.
  for (int i = 0; i < MAX_ENTRIES; ++i) {
    std::string t;
    const int length = 1 + static_cast<int>(random() % 4);
    for (int j = 0; j < length; ++j) t += static_cast<char>('A' + random() % 3);
    texts.push_back(t);
  }
  fill_table(texts);
  sort_entries(1, MAX_ENTRIES);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(table_texts(), texts);
}

TEST(SortEntries, OnlyTheGivenRangeMoves) {
  fill_table({"D", "C", "B", "A"});
  // Both bounds are inclusive: slots 2 and 3 trade places, 1 and 4 stay.
  sort_entries(2, 3);
  const std::vector<std::string> expected = {"D", "B", "C", "A"};
  EXPECT_EQ(table_texts(), expected);
}

class ScanTest : public ViewerTest {};

TEST_F(ScanTest, ListsAnimationsAndDirectoriesOnly) {
  make_directory("WORK/SUB");
  make_directory("WORK/OTHER");
  sparse_file("WORK/EXACT.ZM", 10239999);
  sparse_file("WORK/BIG.ZM", 10240000);
  machine_.write_file("WORK/NOTES.TXT", "x");
  machine_.write_file("WORK/NOEXT", "x");
  machine_.write_file("WORK/LOCKED.ZM", "x");
  ::chmod(machine_.host_path("WORK/LOCKED.ZM").c_str(), 0444);
  ASSERT_EQ(dos_chdir("WORK"), DOS_OK);

  list_directory();

  // The film the host protects is listed: its permissions are no attribute.
  const std::vector<std::string> expected = {"BIG        9Mb", "EXACT    9999K", "LOCKED      0K",
                                             "\\..",           "\\OTHER",        "\\SUB"};
  EXPECT_EQ(table_texts(), expected);
  for (int n = 1; n <= MAX_ENTRIES; ++n) EXPECT_EQ(browser.entry_table[n].tagged, 0);
}

TEST_F(ScanTest, EmptyRootHasOnlyThePlaceholder) {
  machine_.write_file("NOTES.TXT", "x");
  // A leftover beyond the new count: the scan has to blank unused slots too, not just lower
  // entry_count.
  browser.entry_table[5].text[0] = 'X';
  list_directory();
  EXPECT_EQ(browser.entry_count, 1);
  EXPECT_EQ(entry_text(1), "  NO ENTRIES");
  EXPECT_EQ(entry_text(5), "");
  EXPECT_FALSE(entry_is_file(1));
  EXPECT_FALSE(entry_is_directory(1));
}

// Past 300 entries films are dropped, never folders: the parent and every
// folder stay reachable, and the films kept are the first DOS returns.
TEST_F(ScanTest, ALargerDirectoryKeepsEveryFolderAndTheFirstFilms) {
  constexpr int FILMS = 350;
  for (int i = 0; i < FILMS; ++i)
    machine_.write_file("MANY/F" + std::to_string(1000 + i) + ".ZM", "");
  make_directory("MANY/ASUB");
  make_directory("MANY/ZSUB");
  ASSERT_EQ(dos_chdir("MANY"), DOS_OK);
  const std::vector<std::string> folders = {"\\..", "\\ASUB", "\\ZSUB"};
  std::vector<std::string> first_films;
  DosFindData item;
  // Walks the same DOS search to learn which films come first. With three folders, 300 - 3 = 297
  // films fit; they are chosen in DOS order and sorted only afterwards.
  for (uint16_t e = dos_find_first("*.ZM", 0, item); e == DOS_OK; e = dos_find_next(item)) {
    if (first_films.size() == MAX_ENTRIES - folders.size()) break;
    char text[ENTRY_TEXT_SIZE];
    std::string name = item.name;
    format_file_entry(text, name.substr(0, name.find('.')).c_str(), item.size);
    first_films.push_back(text);
  }
  std::sort(first_films.begin(), first_films.end());
  std::vector<std::string> expected = first_films;
  expected.insert(expected.end(), folders.begin(), folders.end());

  list_directory();
  EXPECT_EQ(browser.entry_count, MAX_ENTRIES);
  EXPECT_EQ(table_texts(), expected);
  EXPECT_EQ(browser.entry_table[0].text[0], '\0');
}

// Folders alone past the table: the first 300 DOS returns, the parent first.
TEST_F(ScanTest, FoldersAloneFillTheTableInTheirOrder) {
  // 305 folders and the parent compete for 300 slots. The parent takes one and S1000 to S1298 the
  // other 299, which leaves no room for the film.
  for (int i = 0; i < MAX_ENTRIES + 5; ++i) make_directory("D/S" + std::to_string(1000 + i));
  machine_.write_file("D/FILM.ZM", "");
  ASSERT_EQ(dos_chdir("D"), DOS_OK);
  list_directory();
  EXPECT_EQ(browser.entry_count, MAX_ENTRIES);
  std::vector<std::string> texts = table_texts();
  EXPECT_EQ(texts.front(), "\\..");
  EXPECT_EQ(texts.back(), "\\S" + std::to_string(1000 + MAX_ENTRIES - 2));
}

TEST_F(ScanTest, FileNameOfTheCursorEntry) {
  const std::pair<const char*, const char*> cases[] = {
      {"FILM     9999K", "FILM.ZM"},
      {"ABCDEFGH    1K", "ABCDEFGH.ZM"},
      {"A         99Mb", "A.ZM"},
  };
  for (const auto& [text, name] : cases) {
    // The wanted entry is second, so a routine that ignored cursor_entry would yield OTHER.ZM.
    fill_table({"OTHER       1K", text});
    browser.cursor_entry = 2;
    entry_file_name();
    EXPECT_STREQ(shell.current_file_name, name);
  }
}

TEST_F(ScanTest, CursorIsTaggedOnlyWhenNothingIs) {
  fill_table({"A           1K", "B           1K", "C           1K"});
  browser.cursor_entry = 2;
  tag_cursor_if_none();
  EXPECT_EQ(browser.entry_table[2].tagged, 1);

  fill_table({"A           1K", "B           1K", "C           1K"});
  browser.entry_table[3].tagged = 1;
  browser.cursor_entry = 1;
  tag_cursor_if_none();
  EXPECT_EQ(browser.entry_table[1].tagged, 0);
  EXPECT_EQ(browser.entry_table[3].tagged, 1);
}

struct SpeakerEdges {
  int count = 0;
  static void sink(void* context, SpeakerEdge) { ++static_cast<SpeakerEdges*>(context)->count; }
};

TEST_F(ScanTest, DeleteRenamesToBakAndBeepsWhenTheBakExists) {
  SpeakerEdges edges;
  // The sink keeps a pointer to the local counter, so it must be detached before the test returns.
  speaker_set_sink(&SpeakerEdges::sink, &edges);
  machine_.write_file("FILM.ZM", "first");
  list_directory();
  browser.cursor_entry = 1;
  entry_file_name();
  delete_entry_file();
  EXPECT_FALSE(machine_.file_exists("FILM.ZM"));
  EXPECT_EQ(machine_.read_file("FILM.BAK"), "first");
  EXPECT_EQ(edges.count, 0);

  // FILM.BAK is still there from the first deletion. The second one must not overwrite it: both
  // files keep their contents, and the speaker edges are the only sign of the refusal.
  machine_.write_file("FILM.ZM", "second");
  list_directory();
  browser.cursor_entry = 1;
  entry_file_name();
  delete_entry_file();
  EXPECT_EQ(machine_.read_file("FILM.ZM"), "second");
  EXPECT_EQ(machine_.read_file("FILM.BAK"), "first");
  EXPECT_GT(edges.count, 0);
  speaker_set_sink(nullptr, nullptr);
}

}  // namespace
