// The viewer's browser run headless in a folder of our films: the listing,
// Enter playing the film under the cursor and coming back, Esc quitting,
// and the settings file that each run leaves for the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"

namespace {

constexpr const char* TITLE = "Alpha Film";
constexpr const char* AUTHOR = "Us Two";
constexpr size_t SETTINGS_SIZE = 31;
constexpr size_t SPEED_BYTE = 26;
constexpr size_t COUNTER_BYTE = 29;

struct Listed {
  std::string host_name;
  std::string dos_stem;
  uint64_t size;  // 0: as written
};

class BrowserRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
    alpha_.title = TITLE;
    alpha_.author = AUTHOR;
    alpha_.palette = zmw::test_palette();
    alpha_.pictures = {zmw::pattern_picture(320, 200, 7)};
    alpha_.frames = {0, CMD_WAIT, 300, CMD_END};
    zmw::AnimationV3 small;
    small.pictures = {zmw::solid_picture(8, 8, 1)};
    small.frames = {0, CMD_END};
    for (const Listed& f : films_) {
      std::string path = dir_.path(f.host_name);
      write_file(path, zmw::write_v3(f.dos_stem == "ALPHA" ? alpha_ : small));
      if (f.size != 0) {
        ASSERT_TRUE(resize_file(path, f.size));
      }
    }
    write_file(dir_.path("NOTES.TXT"), "not a film");
    write_file(dir_.path("LOCKED.ZM"), zmw::write_v3(small));
    std::filesystem::permissions(dir_.path("LOCKED.ZM"), std::filesystem::perms(0444));
    ASSERT_TRUE(make_folder(dir_.path("SUBDIR")));
    ASSERT_TRUE(make_folder(dir_.path("ARCHIVE")));
  }
  RunResult run(const std::string& script) const {
    write_file(dir_.path("run.txt"), script);
    return run_program(built_program("zmview"), {"--display=none", "--script=run.txt"},
                       dir_.path(""), {"XDG_CONFIG_HOME=" + dir_.path("cfg")});
  }
  std::string settings() const { return read_text(dir_.path("cfg/zmview/ZMVIEW.CFG")); }
  uint64_t size_of(const Listed& f) const {
    return f.size != 0 ? f.size : read_text(dir_.path(f.host_name)).size();
  }

  TempFolder dir_;
  zmw::AnimationV3 alpha_;
  // In the order listed; host names in any case.
  const std::vector<Listed> films_ = {
      {"ALPHA.ZM", "ALPHA", 0},       {"beta.zm", "BETA", 10239999},
      {"DELTA.ZM", "DELTA", 0},       {"ECHO.ZM", "ECHO", 5000},
      {"FOXTROT.ZM", "FOXTROT", 0},   {"Gamma.Zm", "GAMMA", 10240000},
      {"HOTEL.ZM", "HOTEL", 1048575}, {"INDIA.ZM", "INDIA", 0},
  };
};

// The main screen has faded in by then.
constexpr const char* SETTLED = "wait 1500\n";

TEST_F(BrowserRun, ListsFilmsSortedWithSizesThenTheFolders) {
  RunResult r = run(std::string(SETTLED) + "dump-text list.txt\ndump-attr attr.txt\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> rows = lines_of(read_text(dir_.path("list.txt")));
  ASSERT_EQ(rows.size(), 25u);

  std::vector<std::string> expected;
  for (const Listed& f : films_) expected.push_back(listed_file(f.dos_stem, size_of(f)));
  // Write-protected by the host, and listed all the same.
  expected.push_back(listed_file("LOCKED", read_text(dir_.path("LOCKED.ZM")).size()));
  for (const char* folder : {"..", "ARCHIVE", "SUBDIR"})
    expected.push_back(listed_directory(folder));
  // Ten to a column, column by column; the slots after the last are blank.
  for (size_t slot = 0; slot < 40; ++slot) {
    int column = 17 * static_cast<int>(slot / 10) + 8;
    const std::string& row = rows[5 + slot % 10];
    SCOPED_TRACE(row);
    EXPECT_EQ(cells(row, column, 14),
              slot < expected.size() ? expected[slot] : std::string(14, ' '))
        << "slot " << slot;
  }

  // The cursor bar on the first entry, and its file's title and author
  // ending at column 76.
  std::vector<std::vector<int>> attr = attributes(read_text(dir_.path("attr.txt")));
  ASSERT_EQ(attr.size(), 25u);
  for (int x = 7; x <= 22; ++x) EXPECT_EQ(attr.at(5).at(size_t(x - 1)), 0x4F) << x;
  for (int x = 7; x <= 22; ++x) EXPECT_EQ(attr.at(6).at(size_t(x - 1)), 0x70) << x;
  std::string title = TITLE, author = AUTHOR;
  EXPECT_EQ(cells(rows[17], 77 - int(title.size()), int(title.size()) + 4), title + "    ");
  EXPECT_EQ(cells(rows[18], 73 - int(author.size()), int(author.size()) + 4), "(c) " + author);
}

TEST_F(BrowserRun, EnterPlaysTheCursorFilmAndEscQuits) {
  // The film: title sequence, then its picture for about 3.7 s, then the
  // browser again.
  RunResult r = run(std::string(SETTLED) +
                    "key ENTER\nwait 4000\ndump-png film.png\ndump-dac film.txt\n"
                    "wait 6000\ndump-text back.txt\ndump-attr back-attr.txt\n"
                    "key ESC\nwait 1000\ndump-text late.txt\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  RgbImage film;
  ASSERT_TRUE(read_png(dir_.path("film.png"), film));
  Screen13 expected;
  expected.draw_centred(alpha_.pictures[0]);
  EXPECT_EQ(pixels_differing(film, expected, alpha_.palette), 0);
  EXPECT_EQ(read_text(dir_.path("film.txt")), dac_lines(alpha_.palette));

  // The browser again, the bar on the film that played.
  std::vector<std::string> rows = lines_of(read_text(dir_.path("back.txt")));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(cells(rows[5], 8, 14), listed_file("ALPHA", size_of(films_[0])));
  std::vector<std::vector<int>> attr = attributes(read_text(dir_.path("back-attr.txt")));
  ASSERT_EQ(attr.size(), 25u);
  EXPECT_EQ(attr.at(5).at(7), 0x4F);

  // Esc ends the program: nothing of the script after it happens.
  EXPECT_FALSE(file_exists(dir_.path("late.txt")));
  EXPECT_EQ(settings().size(), SETTINGS_SIZE);
}

TEST_F(BrowserRun, EachRunSavesTheSettingsOnceAndTheNextReadsThem) {
  // "-" slows playback down one step, and the choice is kept.
  RunResult first = run(std::string(SETTLED) + "key -\nkey ESC\n");
  EXPECT_EQ(first.status, 0);
  std::string saved = settings();
  ASSERT_EQ(saved.size(), SETTINGS_SIZE);
  EXPECT_EQ(saved[COUNTER_BYTE], 1);
  EXPECT_EQ(saved[COUNTER_BYTE + 1], 0);
  uint8_t speed = static_cast<uint8_t>(saved[SPEED_BYTE]);
  EXPECT_EQ(speed, 9);  // one slower than the default

  RunResult second = run(std::string(SETTLED) + "dump-text again.txt\nkey ESC\n");
  EXPECT_EQ(second.status, 0);
  std::string again = settings();
  ASSERT_EQ(again.size(), SETTINGS_SIZE);
  EXPECT_EQ(again.substr(0, COUNTER_BYTE), saved.substr(0, COUNTER_BYTE));
  EXPECT_EQ(again[COUNTER_BYTE], 2);
  EXPECT_EQ(again[COUNTER_BYTE + 1], 0);
  // The speed bar: a block for each step faster than the slowest.
  std::vector<std::string> rows = lines_of(read_text(dir_.path("again.txt")));
  ASSERT_EQ(rows.size(), 25u);
  std::string bar;
  for (int i = 0; i < 12 - speed; ++i) bar += "█";
  EXPECT_EQ(cells(rows[20], 4, 12), bar + std::string(size_t(speed), ' '));

  // A run that does not end with Esc leaves the file alone.
  RunResult third = run(std::string(SETTLED) + "quit\n");
  EXPECT_EQ(third.status, 0);
  EXPECT_EQ(settings(), again);
}

// Space tags A and C (B stays untagged); Enter on C plays the tagged films
// in listing order, each with its own palette, and the browser comes back
// with the tags cleared and the cursor where it was.
TEST(TaggedSequence, PlaysTheTaggedFilmsInListingOrder) {
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder dir;
  std::vector<zmw::Bytes> palettes;
  for (char name : {'A', 'B', 'C'}) {
    zmw::AnimationV3 a;
    a.palette = zmw::Bytes(ZM_PALETTE_SIZE, static_cast<uint8_t>(name - 'A' + 10));
    a.pictures = {zmw::solid_picture(320, 200, 1)};
    a.frames = {0, CMD_WAIT, 200, CMD_END};  // about 2.5 s
    write_file(dir.path(std::string(1, name) + ".ZM"), zmw::write_v3(a));
    palettes.push_back(a.palette);
  }
  // After Enter: A from about 0.5 s to 3 s, then C to 5.5 s, then the browser.
  write_file(dir.path("run.txt"), std::string(SETTLED) +
                                      "key SPACE\nkey DOWN\nkey SPACE\nkey ENTER\n"
                                      "wait 1750\ndump-dac first.txt\n"
                                      "wait 2500\ndump-dac second.txt\n"
                                      "wait 3750\ndump-text back.txt\ndump-attr back-attr.txt\n");
  RunResult r = run_program(built_program("zmview"), {"--display=none", "--script=run.txt"},
                            dir.path(""), {"XDG_CONFIG_HOME=" + dir.path("cfg")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_text(dir.path("first.txt")), dac_lines(palettes[0]));
  EXPECT_EQ(read_text(dir.path("second.txt")), dac_lines(palettes[2]));

  std::vector<std::string> rows = lines_of(read_text(dir.path("back.txt")));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(cells(rows[7], 8, 1), "C");
  std::vector<std::vector<int>> attr = attributes(read_text(dir.path("back-attr.txt")));
  ASSERT_EQ(attr.size(), 25u);
  for (size_t row : {5, 6}) EXPECT_EQ(attr.at(row).at(7), 0x70) << row;  // untagged, no bar
  EXPECT_EQ(attr.at(7).at(7), 0x4F);                                     // the bar, untagged
}

}  // namespace
