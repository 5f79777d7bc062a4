/*
 * Plays tagged films and drives the whole main loop with fed keys, checking which films appear, in
 * what order, and what is left on the screen and in the shell's status. make_film gives each film
 * a colour of its own, and a watch polled through the key feeder turns the first pixel back into a
 * name and adds it to played_. Tests of play_tagged_files must list the directory before tagging,
 * since names are looked up in the browser's table; tests of main_loop leave the listing to the
 * loop and feed an Esc to end it.
 */
#include <sys/stat.h>

#include <map>

#include "common/format/animation_format.h"
#include "common/textscreen/screen_font.h"
#include "platform/machine/heap.h"
#include "tests/support/no_desktop.h"
#include "tests/textui/browser_test_support.h"

using namespace browser_test;

namespace {

// Each test film fills the screen with its own colour, so the film being
// played can be told from the frame buffer.
constexpr uint8_t FIRST_COLOUR = 100;

class MainLoopTest : public ViewerTest {
 protected:
  // A film named `name` (its colour follows the order of creation) that
  // shows its picture, waits `wait_tens` × 10 ms and runs `tail`.
  void make_film(const std::string& name, std::vector<uint16_t> tail = {CMD_END},
                 const std::string& title = "", uint16_t wait_tens = 20) {
    // The map's size picks the next colour, so the first film gets 100 and the second 101. A
    // uint8_t leaves room for 156 films.
    const auto colour = static_cast<uint8_t>(FIRST_COLOUR + colours_.size());
    colours_[colour] = name;
    zmw::AnimationV3 film;
    film.title = title;
    film.pictures = {zmw::solid_picture(320, 200, colour)};
    // The wait holds the picture on the screen long enough for the watch to see it, 20 × 10 = 200
    // ms by default. `tail` follows it and has to finish the script, with an end or a chain.
    film.frames = {0, CMD_WAIT, wait_tens};
    film.frames.insert(film.frames.end(), tail.begin(), tail.end());
    machine_.write_file(name + ".ZM", zmw::write_v3(film));
  }
  // The name follows the command with one character to a word and a zero word at its end:
  // chain_to("B") gives CMD_CHAIN, 66, 0. The cast keeps a character above 127 from being
  // sign-extended.
  static std::vector<uint16_t> chain_to(const std::string& name) {
    std::vector<uint16_t> words = {CMD_CHAIN};
    for (char c : name) words.push_back(static_cast<uint8_t>(c));
    words.push_back(0);
    return words;
  }

  // Name of the film whose picture the screen shows, or "".
  std::string film_on_screen() const {
    // The frame buffer counts only in graphics mode. One pixel is enough, as each film fills the
    // screen with a single colour; a colour that belongs to no film gives "".
    if (vga_state().mode != VideoMode::GRAPHICS_320X200) return "";
    const auto found = colours_.find(mem_read8(FarPtr{GRAPHICS_SEGMENT, 0}));
    return found == colours_.end() ? "" : found->second;
  }

  // Records each film as its picture appears.
  void watch_films(KeyFeeder& feeder) {
    feeder.watch([this] {
      const std::string film = film_on_screen();
      // Many polls see the same picture, so a name is added only when it differs from the last
      // one. The same film played twice in a row would therefore count once.
      if (!film.empty() && (played_.empty() || played_.back() != film)) played_.push_back(film);
    });
  }

  // Entries count from 1, and 0 means not listed. The space added to the name keeps "A" from
  // matching a film called "AB".
  int entry_of(const std::string& name) const {
    for (int n = 1; n <= browser.entry_count; ++n) {
      if (entry_text(n).rfind(name + " ", 0) == 0) return n;
    }
    return 0;
  }
  void tag(const std::string& name) { browser.entry_table[entry_of(name)].tagged = 1; }

  // Plays what is tagged with the cursor on `cursor`.
  bool play_from(const std::string& cursor, KeyFeeder& feeder) {
    // Needs a listing that holds `cursor`. Names are added to played_, so a test that plays more
    // than once has to clear it in between.
    browser.cursor_entry = entry_of(cursor);
    watch_films(feeder);
    bool played = false;
    EXPECT_TRUE(runs_to_end([&] { played = play_tagged_files(); }));
    EXPECT_FALSE(feeder.timed_out());
    return played;
  }

  std::map<uint8_t, std::string> colours_;
  std::vector<std::string> played_;
};

using Films = std::vector<std::string>;

TEST_F(MainLoopTest, UntaggedCursorFileWithNoTagsPlaysAlone) {
  for (const char* name : {"A", "B", "C"}) make_film(name);
  list_directory();
  KeyFeeder feeder;
  EXPECT_TRUE(play_from("B", feeder));
  EXPECT_EQ(played_, Films{"B"});
  // Playing the file under the cursor has tagged it, though nothing was tagged before.
  EXPECT_EQ(browser.entry_table[entry_of("B")].tagged, 1);
  // Back in text mode on the main screen with the viewer's glyphs.
  EXPECT_EQ(vga_state().mode, VideoMode::TEXT_80X25);
  EXPECT_EQ(std::memcmp(vga_state().text_font, SCREEN_FONT, sizeof SCREEN_FONT), 0);
  EXPECT_TRUE(screen_row_contains(21, "F1  Help"));
}

TEST_F(MainLoopTest, WithTagsElsewhereOnlyTheTaggedPlayInListingOrder) {
  // Created out of order, so the A, C, D expected below is the listing's order and not that of
  // creation. B has the cursor but no tag, and is passed over.
  for (const char* name : {"D", "A", "C", "B"}) make_film(name);
  list_directory();
  tag("D");
  tag("A");
  tag("C");
  KeyFeeder feeder;
  EXPECT_TRUE(play_from("B", feeder));
  EXPECT_EQ(played_, (Films{"A", "C", "D"}));
}

struct KeyDuringPlay {
  const char* what;
  Key key;
  Films played;
};

TEST_F(MainLoopTest, EscStopsTheSequenceOtherKeysGoOn) {
  for (const char* name : {"A", "B", "C"}) make_film(name);
  const KeyDuringPlay cases[] = {
      {"Esc", ESC, {"A"}},
      {"Enter", ENTER, {"A", "B", "C"}},
      {"Space", SPACE, {"A", "B", "C"}},
  };
  for (const KeyDuringPlay& c : cases) {
    SCOPED_TRACE(c.what);
    played_.clear();
    // Listing and tagging again gives each key the same start, whatever the play before did to the
    // tags.
    list_directory();
    for (const char* name : {"A", "B", "C"}) tag(name);
    KeyFeeder feeder;
    // The key is held back until A's picture is up, so that it reaches the playing film and not
    // the loading before it.
    feeder.add(c.key, [this] { return film_on_screen() == "A"; });
    play_from("A", feeder);
    EXPECT_TRUE(feeder.all_fed());
    EXPECT_EQ(played_, c.played);
  }
}

TEST_F(MainLoopTest, FilmsThatEndByThemselvesAllPlay) {
  for (const char* name : {"A", "B", "C"}) make_film(name);
  list_directory();
  for (const char* name : {"A", "B", "C"}) tag(name);
  KeyFeeder feeder;
  // The cursor is on C, yet A comes first: with tags set, the cursor does not choose where the
  // sequence starts.
  EXPECT_TRUE(play_from("C", feeder));
  EXPECT_EQ(played_, (Films{"A", "B", "C"}));
}

TEST_F(MainLoopTest, EscInTheTitleStopsAfterThatFileUnplayed) {
  make_film("A", {CMD_END}, "TITLE OF A");
  make_film("B");
  list_directory();
  tag("A");
  tag("B");
  KeyFeeder feeder;
  // The loader is done once the display is in mode 13h.
  feeder.add(ESC, [] { return vga_state().mode == VideoMode::GRAPHICS_320X200; });
  // The result is true although no picture appeared: A was loaded and is the current file, but Esc
  // ended the sequence before A's first picture and before B.
  EXPECT_TRUE(play_from("A", feeder));
  EXPECT_TRUE(feeder.all_fed());
  EXPECT_TRUE(played_.empty());
  EXPECT_STREQ(shell.current_file_name, "A.ZM");
  EXPECT_EQ(vga_state().mode, VideoMode::TEXT_80X25);
}

TEST_F(MainLoopTest, ChainPlaysTheNamedFilmNext) {
  make_film("A", chain_to("B"));
  make_film("B");
  make_film("C");
  list_directory();
  tag("A");
  tag("C");
  KeyFeeder feeder;
  // B has no tag and is reached only through A's chain; after it the sequence goes on with C, the
  // next tag.
  play_from("A", feeder);
  EXPECT_EQ(played_, (Films{"A", "B", "C"}));
}

TEST_F(MainLoopTest, ChainToAMissingFilmGoesOnWithTheNextTag) {
  make_film("A", chain_to("MISSING"));
  make_film("C");
  list_directory();
  tag("A");
  tag("C");
  KeyFeeder feeder;
  play_from("A", feeder);
  EXPECT_EQ(played_, (Films{"A", "C"}));
  EXPECT_EQ(shell.pending_status, LOAD_OK);  // C was the last load
}

TEST_F(MainLoopTest, OnlyTheLastFailureIsLeftToReport) {
  make_film("A");
  zmw::AnimationV3 unknown;
  // A version the loader does not know, so B fails after A has played. play_from still returns
  // true for A, while the status left is B's. In the test above a later good load replaced the
  // failure.
  unknown.version = 7;
  unknown.pictures = {zmw::solid_picture(1, 1, 1)};
  unknown.frames = {0};
  machine_.write_file("B.ZM", zmw::write_v3(unknown));
  list_directory();
  tag("A");
  tag("B");
  KeyFeeder feeder;
  EXPECT_TRUE(play_from("A", feeder));
  EXPECT_EQ(played_, Films{"A"});
  EXPECT_EQ(shell.pending_status, LOAD_UNKNOWN_VERSION);
}

TEST_F(MainLoopTest, NothingPlayableLeavesTheTextScreen) {
  machine_.write_file("OLD.ZM", zmw::write_v2(zmw::AnimationV2{}));
  list_directory();
  // A mark on the text screen shows afterwards whether it was redrawn: a file that fails to load
  // must not cost the user the screen.
  put_text(30, 2, "MARK", 0);
  KeyFeeder feeder;
  EXPECT_FALSE(play_from("OLD", feeder));
  EXPECT_EQ(shell.pending_status, LOAD_NEEDS_UPGRADE);
  EXPECT_EQ(vga_state().mode, VideoMode::TEXT_80X25);
  EXPECT_EQ(screen_text(30, 2, 4), "MARK");
}

TEST_F(MainLoopTest, LoadingLabelWhileTheFirstFileLoads) {
  // Enough pictures for the load to take a while.
  zmw::AnimationV3 film;
  film.pictures.assign(MAX_PICTURES, zmw::solid_picture(8, 8, 1));
  film.frames = {0, CMD_END};
  machine_.write_file("A.ZM", zmw::write_v3(film));
  list_directory();
  bool label_seen = false;
  KeyFeeder feeder;
  // The label is there only during the load, so it has to be caught by polling; by the end the row
  // must be free of it.
  feeder.watch([&] {
    if (vga_state().mode == VideoMode::TEXT_80X25 && screen_row_contains(21, "LOADING..."))
      label_seen = true;
  });
  browser.cursor_entry = 1;
  ASSERT_TRUE(runs_to_end([] { play_tagged_files(); }));
  EXPECT_TRUE(label_seen);
  EXPECT_FALSE(screen_row_contains(21, "LOADING..."));
}

TEST_F(MainLoopTest, EnterPlaysThenEscQuits) {
  make_film("A");
  make_film("B");
  KeyFeeder feeder;
  watch_films(feeder);
  feeder.add(DOWN);
  feeder.add(ENTER);
  // Esc only once the browser is back, or it would stop the film.
  feeder.add(ESC, [this] {
    return !played_.empty() && vga_state().mode == VideoMode::TEXT_80X25 &&
           screen_row_contains(21, "F1  Help");
  });
  ASSERT_TRUE(runs_to_end([] { main_loop(); }));
  EXPECT_EQ(played_, Films{"B"});
  EXPECT_EQ(browser.cursor_entry, 2);  // the browser came back to the same entry
  EXPECT_TRUE(machine_.file_exists("ZMVIEW.CFG"));
}

TEST_F(MainLoopTest, EnterOnADirectoryChangesIntoIt) {
  make_directory("SUB");
  machine_.write_file("SUB/INNER.ZM", "");
  KeyFeeder feeder;
  feeder.add(ENTER);
  // INNER in the first entry's place shows that SUB has been listed, and only then may Esc end the
  // loop.
  feeder.add(ESC, [] { return screen_text(8, 6, 6) == "INNER "; });
  ASSERT_TRUE(runs_to_end([] { main_loop(); }));
  char directory[65] = {};
  ASSERT_EQ(dos_getcwd(0, directory), DOS_OK);
  EXPECT_STREQ(directory, "SUB");
  EXPECT_TRUE(feeder.all_fed());
  EXPECT_TRUE(screen_row_contains(23, "C:\\SUB"));
}

TEST_F(MainLoopTest, DelTwiceRenamesOnceAndKeepsBoth) {
  machine_.write_file("FILM.ZM", "first");
  KeyFeeder feeder;
  feeder.add(DEL);
  feeder.add(ESC);
  ASSERT_TRUE(runs_to_end([] { main_loop(); }));
  EXPECT_FALSE(machine_.file_exists("FILM.ZM"));
  EXPECT_EQ(machine_.read_file("FILM.BAK"), "first");

  // FILM.BAK now exists, so the second Del finds its target name taken and must leave both files
  // as they are.
  machine_.write_file("FILM.ZM", "second");
  feeder.add(DEL);
  feeder.add(ESC);
  ASSERT_TRUE(runs_to_end([] { main_loop(); }));
  EXPECT_EQ(machine_.read_file("FILM.ZM"), "second");
  EXPECT_EQ(machine_.read_file("FILM.BAK"), "first");
}

// A film the host will not let us write (a copy from a CD) is listed and
// plays; Del leaves it as DOS leaves a read-only file.
TEST_F(MainLoopTest, AWriteProtectedFilmPlaysAndDelLeavesIt) {
  make_film("A");
  make_film("B");
  // Read permission only, for everyone, is how the host marks the file as write-protected.
  ASSERT_EQ(::chmod(machine_.host_path("B.ZM").c_str(), 0444), 0);
  list_directory();
  ASSERT_EQ(entry_of("B"), 2);
  tag("B");
  KeyFeeder feeder;
  EXPECT_TRUE(play_from("B", feeder));
  EXPECT_EQ(played_, Films{"B"});

  const std::string before = machine_.read_file("B.ZM");
  // 2 is B's place in the listing, so that Del falls on B and not on A, the first entry.
  browser.remembered_entry = 2;
  feeder.add(DEL);
  feeder.add(ESC);
  ASSERT_TRUE(runs_to_end([] { main_loop(); }));
  EXPECT_EQ(machine_.read_file("B.ZM"), before);
  EXPECT_FALSE(machine_.file_exists("B.BAK"));
}

TEST_F(MainLoopTest, F10WithTooLittleMemoryShowsTheMemoryMessage) {
  leave_heap_free(10000 - 16);
  machine_.write_file("FILM.ZM", "");
  browser.file_info_enabled = 0;
  KeyFeeder feeder;
  feeder.add(F10);
  bool message_shown = false;
  // The condition holds Esc back until the message is up and also records that it was seen, so the
  // check below does not depend on what the loop leaves on the screen.
  feeder.add(ESC, [&] {
    message_shown = screen_row_contains(21, "MORE MEMORY REQUIRED");
    return message_shown;
  });
  ASSERT_TRUE(runs_to_end([] { main_loop(); }));
  EXPECT_TRUE(message_shown);
  EXPECT_EQ(vga_state().mode, VideoMode::TEXT_80X25);
}

TEST_F(MainLoopTest, AfterTheShellTheBrowserHasItsOwnColoursAndGlyphs) {
  NoDesktop no_desktop;
  machine_.write_file("FILM.ZM", "");
  browser.file_info_enabled = 0;
  // Set only in the palette, not on the DAC, so finding 10, 20, 30 in register 1 later shows that
  // the viewer loaded its own colours.
  text_palette.colour[1] = TextColour{10, 20, 30};
  KeyFeeder feeder;
  feeder.add(F10);
  bool font_back = false;
  feeder.add(ESC, [&] {
    // Each poll overwrites this, so the value kept is from the last time the condition was asked
    // and not from before the shell.
    font_back = std::memcmp(vga_state().text_font, SCREEN_FONT, sizeof SCREEN_FONT) == 0;
    return screen_row_contains(21, "F1  Help");
  });
  ASSERT_TRUE(runs_to_end([] { main_loop(); }));
  EXPECT_TRUE(font_back);
  const DacColour background = vga_state().dac[1];
  EXPECT_EQ(background.r, 10);
  EXPECT_EQ(background.g, 20);
  EXPECT_EQ(background.b, 30);
  EXPECT_EQ(vga_state().cursor_start & 0x20, 0x20);  // hidden again
}

}  // namespace
