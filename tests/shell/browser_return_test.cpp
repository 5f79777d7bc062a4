// Where the main loop brings the browser back after it was left: the new
// drive's current directory after a drive change, the same entry after the
// DOS shell.
#include <string>

#include "tests/textui/browser_test_support.h"

using namespace browser_test;

namespace {

std::string directory_line() { return screen_text(27, 23, 46); }
std::string padded(const std::string& text) { return text + std::string(46 - text.size(), ' '); }

class BrowserReturn : public ViewerTest {
 protected:
  // C: as the test machine has it, and D: over a folder of its own whose
  // current directory is D:\MUSIC.
  void add_drive_d() {
    DosConfig dos = dos_config_over_folder(machine_.root());
    dos.drives.push_back({'D', machine_.host_path("DDRIVE")});
    dos_boot(dos);
    ASSERT_EQ(dos_chdir("D:\\MUSIC"), DOS_OK);
  }
};

struct DriveChangeCase {
  const char* what;
  std::vector<Key> to_cursor;  // from entry 1 of C:'s listing
};

TEST_F(BrowserReturn, ADriveChangeListsTheNewDrivesCurrentDirectory) {
  // C:\ lists 45 films and then \SUB; D:\MUSIC holds a SUB of the same
  // name, which the main loop must not enter with the old listing's entry.
  for (int i = 1; i <= 45; ++i) machine_.write_file("F" + std::to_string(100 + i) + ".ZM", "");
  make_directory("SUB");
  machine_.write_file("DDRIVE/MUSIC/SONG.ZM", "");
  machine_.write_file("DDRIVE/MUSIC/SUB/DEEPER.ZM", "");
  add_drive_d();
  const DriveChangeCase cases[] = {
      {"cursor on a directory of page 2", {END}},
      {"cursor on a file of page 1", {DOWN}},
  };
  for (const DriveChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    dos_select_disk(2);
    ASSERT_EQ(dos_chdir("D:\\MUSIC"), DOS_OK);
    reset_browser_state();
    browser.file_info_enabled = 0;
    KeyFeeder feeder;
    feeder.add(c.to_cursor);
    feeder.add(F3);
    feeder.add(character('d'));
    feeder.add(ESC);
    ASSERT_TRUE(runs_to_end([] { main_loop(); }));
    EXPECT_TRUE(feeder.all_fed());
    // Esc leaves the last listing on the screen.
    EXPECT_EQ(directory_line(), padded("D:\\MUSIC"));
    EXPECT_EQ(screen_text(8, 6, 5), "SONG ");
    EXPECT_EQ(browser.page_start, 1);
    EXPECT_EQ(browser.cursor_entry, 1);
    char directory[65] = {};
    ASSERT_EQ(dos_getcwd(4, directory), DOS_OK);
    EXPECT_STREQ(directory, "MUSIC");
    EXPECT_EQ(dos_get_disk(), 3);
  }
}

struct ShellCase {
  const char* what;
  int films;
  std::vector<Key> to_cursor;
  int page_start;
  int cursor;
};

TEST_F(BrowserReturn, AfterTheShellTheCursorIsOnTheEntryItWasOn) {
  // No interpreter to run: the shell returns at once and the main screen
  // comes back as after a real one.
  dos_putenv("COMSPEC=");
  const ShellCase cases[] = {
      {"first page", 25, {DOWN, DOWN, RIGHT}, 1, 13},
      {"second page", 45, {PGDN, DOWN, DOWN}, 41, 43},
      {"last entry", 45, {END}, 41, 45},
  };
  for (const ShellCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 1; i <= c.films; ++i)
      machine_.write_file("F" + std::to_string(100 + i) + ".ZM", "");
    reset_browser_state();
    browser.file_info_enabled = 0;
    KeyFeeder feeder;
    bool shell_seen = false;
    feeder.watch([&] { shell_seen = shell_seen || !screen_row_contains(21, "F1  Help"); });
    feeder.add(c.to_cursor);
    feeder.add(F10);
    // Esc for the browser that comes after the shell.
    feeder.add(ESC, [&] { return shell_seen; });
    ASSERT_TRUE(runs_to_end([] { main_loop(); }));
    EXPECT_TRUE(feeder.all_fed());
    EXPECT_EQ(browser.page_start, c.page_start);
    EXPECT_EQ(browser.cursor_entry, c.cursor);
    EXPECT_EQ(screen_text(entry_column(c.cursor), entry_row(c.cursor), 4),
              "F" + std::to_string(100 + c.cursor));
  }
}

}  // namespace
