/*
 * Drives the browser's key loop with scripted keys and checks where it ends up: page, cursor,
 * tags, result code and the text and colours on the screen. A test puts files on the machine's
 * disk, lists the directory, queues keys in a KeyFeeder and runs browse until a leaving key ends
 * it. A key can carry a condition, which is also where a test looks at the screen while the
 * browser is still running. Page, cursor and tags live in the global browser state and outlast a
 * call to browse, so many tests build on the position an earlier call left. The drive prompt and
 * the directory line are called directly, without the loop.
 */
#include <cstdio>

#include "tests/textui/browser_test_support.h"
#include "viewer/sound/sound_device.h"

using namespace browser_test;

namespace {

class BrowseTest : public ViewerTest {
 protected:
  // `count` animation files F001 ... in listing order.
  void make_files(int count) {
    for (int i = 1; i <= count; ++i) {
      char name[16];
      // The number is padded to three digits, so name order equals number order and entry n is
      // film n, as long as count stays below 1000.
      std::snprintf(name, sizeof name, "F%03d.ZM", i);
      machine_.write_file(name, "");
    }
  }
  std::string file_text(int i) const {
    char text[ENTRY_TEXT_SIZE];
    char name[8];
    std::snprintf(name, sizeof name, "F%03d", i);
    // The films are made empty, hence size 0 in the expected text.
    format_file_entry(text, name, 0);
    return text;
  }

  // Lists the directory and browses with `keys`, then F10 to leave.
  BrowserResult browse_with(const std::vector<Key>& keys, Key last = F10) {
    list_directory();
    // With file information on, the browser reads the film under the bar and reports a bad one,
    // and that message would wait for a key. These films are empty, so it is switched off.
    browser.file_info_enabled = 0;
    KeyFeeder feeder;
    feeder.add(keys);
    feeder.add(last);
    BrowserResult result = 0;
    EXPECT_TRUE(runs_to_end([&] { result = browse(); }));
    // Catches a browse that returned early and left keys unread.
    EXPECT_TRUE(feeder.all_fed());
    return result;
  }
};

// Both expected values are entry numbers counted from 1 through the whole table: page_start is the
// first entry of the page shown, cursor the entry under the bar.
struct PagingCase {
  const char* what;
  int files;
  std::vector<Key> keys;
  int page_start;
  int cursor;
};

TEST_F(BrowseTest, CursorAndPageMoves) {
  // A page holds 40 entries in four columns of ten, so pages start at 1, 41 and 81, and Right or
  // Left moves by 10: Right, Right, Down, Left goes 1, 11, 21, 22, 12. With 35 files, Right from
  // 26 would need entry 36 and is ignored. The two cases with exactly 80 files differ in how page
  // 2 was reached: Down on entry 80 goes to 41 after PgDn but stays on 80 after End.
  const PagingCase cases[] = {
      {"page down to the lone 41st", 41, {PGDN}, 41, 41},
      {"down to entry 40", 41, repeat(DOWN, 39), 1, 40},
      {"down from 40 to 41", 41, repeat(DOWN, 40), 41, 41},
      {"up from 41 to 40", 41, repeat(DOWN, 40) + std::vector<Key>{UP}, 1, 40},
      {"up on entry 1", 41, {UP}, 1, 1},
      {"down on the last of a partial page", 45, {END, DOWN}, 41, 45},
      {"right with no neighbour", 45, {PGDN, RIGHT}, 41, 41},
      {"right and left", 45, {RIGHT, RIGHT, DOWN, LEFT}, 1, 12},
      {"right towards an empty slot", 35, repeat(DOWN, 5) + repeat(RIGHT, 3), 1, 26},
      {"left in the first column", 45, {DOWN, LEFT}, 1, 2},
      {"page up on page 1", 41, {DOWN, DOWN, PGUP}, 1, 1},
      {"page up from page 2", 81, {PGDN, PGDN, PGUP}, 41, 41},
      {"page down on a full last page", 80, {PGDN, DOWN, DOWN, PGDN}, 41, 41},
      {"page down on a partial last page", 45, {PGDN, PGDN}, 41, 45},
      {"home from page 3", 100, {PGDN, PGDN, DOWN, HOME}, 1, 1},
      {"home on page 1", 30, {DOWN, DOWN, HOME}, 1, 1},
      {"end", 100, {END}, 81, 100},
      {"down on 80 of exactly 80, remembered off the page", 80,
       std::vector<Key>{PGDN} + repeat(DOWN, 39) + std::vector<Key>{DOWN}, 41, 41},
      {"down on 80 of exactly 80, remembered on the page", 80, {END, DOWN}, 41, 80},
      {"down on 80 of 81 goes on", 81,
       std::vector<Key>{END, UP} + repeat(UP, 38) + repeat(DOWN, 40), 81, 81},
  };
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a case would start on the page and entry where the one before it ended.
    reset_browser_state();
    // Removes films left by an earlier, larger case. The limit of 100 matches the largest case, so
    // a case with more files needs a higher limit here and in the name range.
    for (int i = 1; i <= 100; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%03d.ZM", i);
      if (i > c.files) std::filesystem::remove(machine_.host_path(name));
    }
    make_files(c.files);
    EXPECT_EQ(browse_with(c.keys), BROWSE_DOS_SHELL);
    EXPECT_EQ(browser.page_start, c.page_start);
    EXPECT_EQ(browser.cursor_entry, c.cursor);
  }
}

TEST_F(BrowseTest, LastPageOfAFullTableEndsAtTheTable) {
  make_files(MAX_ENTRIES);
  browse_with({END, SPACE, DOWN, RIGHT});
  // With 300 entries the last page starts at 281 and is half full: entries 281 to 300, then 20
  // empty slots. Space on 300 tags it, and neither Space, Down nor Right may move the cursor
  // beyond the table.
  EXPECT_EQ(browser.page_start, MAX_ENTRIES - 19);
  EXPECT_EQ(browser.page_shown, 20);
  EXPECT_EQ(browser.cursor_entry, MAX_ENTRIES);
  EXPECT_EQ(browser.entry_table[MAX_ENTRIES].tagged, 1);
  EXPECT_EQ(screen_text(entry_column(MAX_ENTRIES), entry_row(MAX_ENTRIES), 14),
            file_text(MAX_ENTRIES));
  // Slots past the table stay blank.
  for (int n = MAX_ENTRIES + 1; n <= MAX_ENTRIES + 20; ++n) {
    EXPECT_EQ(screen_text(entry_column(n), entry_row(n), 14), std::string(14, ' ')) << n;
  }
}

TEST_F(BrowseTest, PageTwoOf41ShowsEntry41Alone) {
  make_files(41);
  browse_with({PGDN});
  EXPECT_EQ(screen_text(8, 6, 14), file_text(41));
  // Page 1 had text in these positions, so turning the page must also blank the slots that it does
  // not fill.
  for (int n = 42; n <= 80; ++n) {
    EXPECT_EQ(screen_text(entry_column(n), entry_row(n), 14), std::string(14, ' ')) << n;
  }
  EXPECT_EQ(browser.page_shown, 1);

  browse_with({});  // the page survives from one call to the next
  EXPECT_EQ(browser.page_start, 41);
  EXPECT_EQ(screen_text(8, 6, 14), file_text(41));
}

TEST_F(BrowseTest, FirstPageFillsColumnByColumn) {
  make_files(41);
  browse_with({});
  // Tops and bottoms of columns: 1 and 10, 11 and 20, then 31 and 40 in the last one.
  for (int n : {1, 10, 11, 20, 31, 40}) {
    EXPECT_EQ(screen_text(entry_column(n), entry_row(n), 14), file_text(n)) << n;
  }
  EXPECT_EQ(browser.page_shown, 40);
}

TEST_F(BrowseTest, CursorBarAndTagColours) {
  make_files(12);
  list_directory();
  browser.file_info_enabled = 0;
  KeyFeeder feeder;
  // Space tags entry 1 and steps to 2, Up returns to 1, and Right moves the bar to 11, leaving
  // entry 1 tagged but not under the bar.
  feeder.add({SPACE, UP, RIGHT});
  // Watch the band of entry 1 while the bar is on entry 11.
  uint8_t tagged_band = 0, cursor_band = 0;
  feeder.add(F10, [&] {
    tagged_band = screen_attribute(7, 6);
    cursor_band = screen_attribute(24, 6);
    return browser.cursor_entry == 11;
  });
  ASSERT_TRUE(runs_to_end([] { browse(); }));
  EXPECT_EQ(browser.entry_table[1].tagged, 1);
  // In a text attribute the high digit is the background and the low one the foreground: 0x74 is
  // red on light grey, 0x4F bright white on red, and 0x40 below is black on red.
  EXPECT_EQ(tagged_band, 0x74);
  EXPECT_EQ(cursor_band, 0x4F);
  // The band is 16 cells wide: the 14 characters of text from column 8 to 21 and one cell on
  // either side. Column 6 is already outside it.
  for (int x = 7; x <= 22; ++x) EXPECT_EQ(screen_attribute(x, 6), 0x74) << x;
  EXPECT_EQ(screen_attribute(6, 6), 0x70);

  // A tagged entry under the bar.
  feeder.add({LEFT});
  uint8_t both = 0;
  feeder.add(F10, [&] {
    both = screen_attribute(7, 6);
    return browser.cursor_entry == 1;
  });
  // The directory is not listed again, so the tag on entry 1 and the bar on entry 11 carry over
  // from the first run.
  ASSERT_TRUE(runs_to_end([] { browse(); }));
  EXPECT_EQ(both, 0x40);
}

TEST_F(BrowseTest, SpaceTagsAndMovesOn) {
  make_files(81);
  // 39 times Down reaches entry 40, the last of page 1. Stepping on after the tag therefore has to
  // turn the page as well.
  browse_with(repeat(DOWN, 39) + std::vector<Key>{SPACE});
  EXPECT_EQ(browser.entry_table[40].tagged, 1);
  EXPECT_EQ(browser.page_start, 41);
  EXPECT_EQ(browser.cursor_entry, 41);

  // Entry 80, the last of page 2: tagged, the cursor stays.
  browse_with(repeat(DOWN, 39) + std::vector<Key>{SPACE});
  EXPECT_EQ(browser.entry_table[80].tagged, 1);
  EXPECT_EQ(browser.page_start, 41);
  EXPECT_EQ(browser.cursor_entry, 80);
}

TEST_F(BrowseTest, SpaceStopsBeforeTheFirstDirectory) {
  make_files(3);
  make_directory("SUB");
  // The root has no parent entry, so the three films are 1 to 3 and SUB is 4. The first Space tags
  // film 3 but cannot step onto SUB, so the second one hits film 3 again and clears the tag.
  browse_with({DOWN, DOWN, SPACE, SPACE});
  EXPECT_EQ(entry_text(4), "\\SUB");
  EXPECT_EQ(browser.cursor_entry, 3);
  EXPECT_EQ(browser.entry_table[3].tagged, 0);  // tagged, then untagged

  // A directory is not tagged, and the cursor keeps off the next one.
  make_directory("TWO");
  browse_with(std::vector<Key>{HOME} + repeat(DOWN, 3) + std::vector<Key>{SPACE});
  EXPECT_EQ(browser.entry_table[4].tagged, 0);
  EXPECT_EQ(browser.cursor_entry, 4);
}

TEST_F(BrowseTest, EnterAndDelAnswerByEntryKind) {
  make_files(2);
  make_directory("SUB");
  // Entry 2 is a film, so Enter asks for playback and its number is remembered. The following call
  // starts on the same entry, which is why Del needs no movement first.
  EXPECT_EQ(browse_with({DOWN}, ENTER), BROWSE_PLAY_TAGGED);
  EXPECT_EQ(browser.remembered_entry, 2);

  EXPECT_EQ(browse_with({}, DEL), BROWSE_DELETE);
  EXPECT_EQ(browser.remembered_entry, 2);

  // Del on a directory does nothing; Enter changes into it.
  EXPECT_EQ(browse_with({END, DEL}, ENTER), BROWSE_CHANGE_DIRECTORY);
  EXPECT_EQ(browser.cursor_entry, 3);
  EXPECT_EQ(browser.page_start, 1);
  EXPECT_EQ(browser.remembered_entry, 1);
}

TEST_F(BrowseTest, PlaceholderIgnoresEnterSpaceAndDel) {
  // The root is empty, so the only entry is the placeholder, which is neither film nor directory.
  // Only the closing F10 ends the loop.
  EXPECT_EQ(browse_with({ENTER, SPACE, DEL}), BROWSE_DOS_SHELL);
  EXPECT_EQ(entry_text(1), "  NO ENTRIES");
  EXPECT_EQ(browser.entry_table[1].tagged, 0);
  EXPECT_EQ(screen_text(8, 6, 14), "  NO ENTRIES  ");
}

TEST_F(BrowseTest, EscWritesTheSettingsAndQuits) {
  make_files(1);
  ASSERT_FALSE(machine_.file_exists("ZMVIEW.CFG"));
  EXPECT_EQ(browse_with({}, ESC), BROWSE_QUIT);
  EXPECT_EQ(machine_.read_file("ZMVIEW.CFG").size(), static_cast<size_t>(SETTINGS_FILE_SIZE));
}

TEST_F(BrowseTest, EscThatDismissesAnErrorAlsoQuits) {
  make_files(1);
  // A status left pending before the call is reported by browse itself. The key that dismisses the
  // message is not swallowed: Esc also quits, and the status is back to LOAD_OK.
  shell.pending_status = LOAD_NOT_FOUND;
  bool message_shown = false;
  list_directory();
  browser.file_info_enabled = 0;
  KeyFeeder feeder;
  feeder.add(ESC, [&] {
    message_shown = screen_row_contains(21, "FILE NOT FOUND");
    return message_shown;
  });
  BrowserResult result = 0;
  ASSERT_TRUE(runs_to_end([&] { result = browse(); }));
  EXPECT_TRUE(message_shown);
  EXPECT_EQ(result, BROWSE_QUIT);
  EXPECT_EQ(shell.pending_status, LOAD_OK);
  EXPECT_FALSE(screen_row_contains(21, "FILE NOT FOUND"));
}

TEST_F(BrowseTest, SpeedKeys) {
  const std::pair<char, uint8_t> cases[] = {
      {'+', DEFAULT_SPEED_INDEX - 1}, {'-', DEFAULT_SPEED_INDEX + 1}, {'*', 0},
      {'/', SPEED_STEPS - 1},         {'=', DEFAULT_SPEED_INDEX},
  };
  make_files(1);
  for (const auto& [key, index] : cases) {
    timing.speed_index = 3;
    // Plus and minus are relative steps, so they start from the default to match the table. The
    // other keys set a fixed index. A lower index is faster: '*' selects 0 and '/' the last step.
    if (key == '+' || key == '-') timing.speed_index = DEFAULT_SPEED_INDEX;
    browse_with({character(key)});
    EXPECT_EQ(timing.speed_index, index) << key;
  }
  // The bar follows: full at the fastest speed, empty at the slowest.
  browse_with({character('*')});
  EXPECT_EQ(screen_text(4, 21, 12), std::string(12, '\xDB'));
  browse_with({character('/')});
  EXPECT_EQ(screen_text(4, 21, 12), std::string(12, ' '));
}

TEST_F(BrowseTest, F2CyclesTheSoundDeviceAndItsIndicatorWithoutACard) {
  make_files(1);
  start_sound();
  ASSERT_EQ(screen_text(38, 21, 13), "   SPEAKER   ");
  // The card is tried and is not there: straight to none, and back.
  const std::pair<SoundDevice, const char*> cycle[] = {{SOUND_NONE, "             "},
                                                       {SOUND_SPEAKER, "   SPEAKER   "},
                                                       {SOUND_NONE, "             "}};
  // The steps build on each other: each F2 starts from the device that the previous one selected.
  for (const auto& [device, shown] : cycle) {
    browse_with({F2});
    EXPECT_EQ(sound.sound_device, device);
    EXPECT_EQ(screen_text(38, 21, 13), shown);
  }
  // A device number the cycle does not know is left alone, and so is the field.
  sound.sound_device = 9;
  browse_with({F2});
  EXPECT_EQ(sound.sound_device, 9);
  EXPECT_EQ(screen_text(38, 21, 13), "             ");
  stop_sound();
}

TEST_F(BrowseTest, F4SwitchesTheLabelsAtOnce) {
  make_files(1);
  ASSERT_EQ(language, LANGUAGE_ENGLISH);
  std::string speed_label;
  list_directory();
  browser.file_info_enabled = 0;
  KeyFeeder feeder;
  feeder.add(F4);
  feeder.add(F10, [&] {
    // Read before F10 is taken, so the label must have changed while browse was still running, not
    // on a later redraw.
    speed_label = screen_text(4, 20, 9);
    return language == LANGUAGE_ITALIAN;
  });
  ASSERT_TRUE(runs_to_end([] { browse(); }));
  EXPECT_EQ(speed_label, "VELOCITA'");
}

TEST_F(BrowseTest, F9SwitchesTheFileInformation) {
  zmw::AnimationV3 film;
  film.title = "MY TITLE";
  film.author = "ME";
  // One picture of a single pixel and one frame are enough here, because only the title and author
  // are looked at.
  film.pictures = {zmw::solid_picture(1, 1, 5)};
  film.frames = {0};
  machine_.write_file("FILM.ZM", zmw::write_v3(film));
  list_directory();
  bool info_shown = false;
  KeyFeeder feeder;
  feeder.add(F9, [&] {
    info_shown = screen_row_contains(18, "MY TITLE") && screen_row_contains(19, "(c) ME");
    // Always lets F9 through. If the title is missing, the test fails at the check of info_shown
    // instead of waiting for it.
    return true;
  });
  feeder.add(F10);
  ASSERT_TRUE(runs_to_end([] { browse(); }));
  EXPECT_TRUE(info_shown);
  EXPECT_EQ(browser.file_info_enabled, 0);
  EXPECT_EQ(screen_text(1, 18, 80), std::string(80, ' '));
  EXPECT_EQ(screen_text(1, 19, 80), std::string(80, ' '));
  EXPECT_STREQ(shell.current_file_name, "");
}

TEST_F(BrowseTest, ProbeFailureIsReportedAtOnceAndTheKeyActsAfter) {
  zmw::AnimationV3 good;
  good.title = "GOOD ONE";
  good.pictures = {zmw::solid_picture(1, 1, 5)};
  good.frames = {0};
  machine_.write_file("A.ZM", zmw::write_v3(good));
  // Only the version differs from the good film, so nothing else can cause the refusal.
  zmw::AnimationV3 bad = good;
  bad.version = 7;
  machine_.write_file("B.ZM", zmw::write_v3(bad));
  list_directory();
  KeyFeeder feeder;
  feeder.add(DOWN, [] { return screen_row_contains(18, "GOOD ONE"); });
  bool reported = false;
  uint8_t bar_during_message = 0;
  // Up has two effects: it dismisses the message about B.ZM and then moves the cursor back to
  // A.ZM. The title showing again before F10 confirms the second.
  feeder.add(UP, [&] {
    reported = screen_row_contains(21, "UNKNOWN ZM VERSION");
    bar_during_message = screen_attribute(7, 7);
    return reported;
  });
  feeder.add(F10, [] { return screen_row_contains(18, "GOOD ONE"); });
  BrowserResult result = 0;
  ASSERT_TRUE(runs_to_end([&] { result = browse(); }));
  EXPECT_TRUE(feeder.all_fed());
  EXPECT_TRUE(reported);
  EXPECT_EQ(bar_during_message, 0x70);  // the bar comes after the message
  EXPECT_EQ(result, BROWSE_DOS_SHELL);
  EXPECT_EQ(browser.cursor_entry, 1);
  EXPECT_EQ(shell.pending_status, LOAD_OK);
  EXPECT_STREQ(shell.current_file_name, "");
}

TEST_F(BrowseTest, DialogsKeepTheirClosingKeys) {
  make_files(1);
  list_directory();
  browser.file_info_enabled = 0;
  KeyFeeder feeder;
  bool help_shown = false;
  bool colours_shown = false;
  feeder.add(F1);
  // In the browser itself Esc quits. Here it must close only the dialog, so the result still has
  // to come from the final F10.
  feeder.add(ESC, [&] {
    help_shown = screen_text(10, 6, 8) == "F1  Help";
    return help_shown;
  });
  feeder.add(F6);
  feeder.add(ESC, [&] {
    colours_shown = screen_text(10, 6, 10) == "BACKGROUND";
    return colours_shown;
  });
  feeder.add(F10);
  BrowserResult result = 0;
  ASSERT_TRUE(runs_to_end([&] { result = browse(); }));
  EXPECT_TRUE(help_shown);
  EXPECT_TRUE(colours_shown);
  EXPECT_EQ(result, BROWSE_DOS_SHELL);
  // The dialog covered this place, so the listing must have been put back.
  EXPECT_EQ(screen_text(8, 6, 14), file_text(1));
}

// One key typed at the drive prompt and what it leaves behind. The answer is 1 only when a drive
// was accepted; Esc and Enter give 0 without an error, and a bad key gives 0 with a status.
struct DriveCase {
  const char* what;
  Key key;
  int answer;
  LoadStatus status;
  uint8_t drive;  // current afterwards, 0 = A:
};

TEST_F(BrowseTest, DriveDialog) {
  const DriveCase cases[] = {
      {"Esc", ESC, 0, LOAD_OK, 2},
      {"Enter", ENTER, 0, LOAD_OK, 2},
      {"not a letter", character('1'), 0, LOAD_BAD_DRIVE_LETTER, 2},
      {"no such drive", character('q'), 0, LOAD_BAD_DRIVE, 2},
      {"drive C", character('c'), 1, LOAD_OK, 2},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(c.what);
    // change_drive leaves its error pending, so a status from the previous case must not leak into
    // this one.
    shell.pending_status = LOAD_OK;
    KeyFeeder feeder;
    std::string prompt;
    feeder.add(c.key, [&] {
      prompt = screen_text(55, 21, 22);
      return true;
    });
    // Neither valid answer, so a call that never finished cannot pass as a refusal.
    int answer = -1;
    ASSERT_TRUE(runs_to_end([&] { answer = change_drive(); }));
    EXPECT_NE(prompt.find("ENTER NEW DRIVE"), std::string::npos);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(shell.pending_status, c.status);
    EXPECT_EQ(dos_get_disk(), c.drive);
    EXPECT_EQ(screen_row_contains(21, "ENTER NEW DRIVE"), false);
  }
}

TEST_F(BrowseTest, DirectoryLine) {
  make_directory("A2345678/B2345678/C2345678/D2345678/E2345678/LAST");
  ASSERT_EQ(dos_chdir("A2345678\\B2345678"), DOS_OK);
  draw_current_directory();
  // The path has 20 characters and the field 46. The blanks up to the full width wipe out a longer
  // path drawn before.
  EXPECT_EQ(screen_text(27, 23, 46), "C:\\A2345678\\B2345678" + std::string(26, ' '));

  // 45 characters still fit; one more is shortened.
  make_directory("A2345678/B2345678/C2345678/D2345678/E23456");
  // The path down to E23456 has 3 + 4 * 9 + 6 = 45 characters, and this one has 46. From there on
  // only the drive and the last directory are shown, with four dots between them.
  make_directory("A2345678/B2345678/C2345678/D2345678/E234567");
  ASSERT_EQ(dos_chdir("C2345678\\D2345678\\E23456"), DOS_OK);
  draw_current_directory();
  EXPECT_EQ(screen_text(27, 23, 46),
            "C:\\A2345678\\B2345678\\C2345678\\D2345678\\E23456" + std::string(1, ' '));
  ASSERT_EQ(dos_chdir("..\\E234567"), DOS_OK);
  draw_current_directory();
  EXPECT_EQ(screen_text(27, 23, 46), "C:\\....\\E234567" + std::string(31, ' '));
  // Back to the level that the next relative path starts from.
  ASSERT_EQ(dos_chdir("\\A2345678\\B2345678"), DOS_OK);

  ASSERT_EQ(dos_chdir("C2345678\\D2345678\\E2345678\\LAST"), DOS_OK);
  draw_current_directory();
  EXPECT_EQ(screen_text(27, 23, 46), "C:\\....\\LAST" + std::string(34, ' '));

  // After a disk error the disk is not asked.
  shell.pending_status = LOAD_DISK_ERROR;
  draw_current_directory();
  EXPECT_EQ(screen_text(27, 23, 46), "C:" + std::string(44, ' '));
}

}  // namespace
