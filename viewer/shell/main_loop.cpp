/*
 * Lists the directory, lets the browser choose an action and carries it out, until the user quits.
 * Tagged playback walks the entry table, and each entry may chain to further films without leaving
 * graphics mode. main_loop_state.first_file tells the loading and fading steps whether this is the
 * first attempt of the sequence. Screen changes are undone by the branch that made them, before
 * the next scan.
 */
#include "viewer/shell/main_loop.h"

#include "common/textscreen/text_screen.h"
#include "platform/dos/dos.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/player.h"
#include "viewer/playback/vga_display.h"
#include "viewer/shell/child_process.h"
#include "viewer/shell/converter_launch.h"
#include "viewer/shell/shell_state.h"
#include "viewer/textui/browser.h"
#include "viewer/textui/main_screen.h"
#include "viewer/textui/messages.h"

MainLoopState main_loop_state;

void reset_main_loop_state() { main_loop_state = MainLoopState{}; }

namespace {

void back_to_main_screen() {
  restore_text_mode();
  load_screen_font(FontTarget::TEXT);
  set_cursor_shape(0);
  draw_main_screen();
}

// Loads, shows and releases current_file_name and the files it chains to.
// Answers false when the sequence is to stop after it.
bool play_one_entry(bool& played) {
  uint8_t& first_file = main_loop_state.first_file;
  bool go_on = true;
  if (first_file != 0) show_message(label_text(language, LABEL_LOADING));
  PlayResult result;
  do {
    // Cleared on each turn, so a failed load or an Esc at the title cannot repeat the PLAY_CHAIN
    // of the film before.
    result = 0;
    load_upgrading(first_file);
    if (first_file != 0) clear_message();
    if (shell.pending_status == LOAD_OK) {
      if (first_file != 0) fade_text_palette(FadeDirection::OUT);
      if (start_display() != 0) {
        go_on = false;
      } else {
        result = play_animation();
        if (result == PLAY_ESCAPED) go_on = false;
      }
      // Set even after an Esc at the title, because start_display has already left text mode and
      // the caller must bring it back.
      played = true;
    }
    release_animation();
    first_file = 0;
  } while (result == PLAY_CHAIN);
  return go_on;
}

}  // namespace

bool play_tagged_files() {
  BrowserState& b = browser;
  bool played = false;
  tag_cursor_if_none();
  main_loop_state.first_file = 1;
  // The browser's own cursor is the loop variable, so it moves along with the sequence. Entries
  // count from 1.
  for (b.cursor_entry = 1; b.cursor_entry <= b.entry_count && b.cursor_entry <= MAX_ENTRIES;
       ++b.cursor_entry) {
    if (b.entry_table[b.cursor_entry].tagged == 0) continue;
    entry_file_name();
    // False comes only from an Esc; a film that fails to load lets the next tagged entry have its
    // turn.
    if (!play_one_entry(played)) break;
  }
  // Text mode comes back once, after the sequence.
  if (played) back_to_main_screen();
  return played;
}

void main_loop() {
  BrowserResult result;
  do {
    // A fresh scan on every turn picks up deletions, directory changes and whatever the DOS shell
    // did.
    scan_directory();
    sort_entries(1, browser.entry_count);
    result = browse();
    switch (result) {
      case BROWSE_CHANGE_DIRECTORY: {
        // After a drive change the new drive's current directory is listed.
        const int cur = browser.cursor_entry;
        if (!browser.drive_changed && cur >= 1 && cur <= MAX_ENTRIES &&
            browser.entry_table[cur].text[0] != '\0') {
          // The name starts at the second character of the entry's text.
          dos_chdir(browser.entry_table[cur].text + 1);
        }
        break;
      }
      case BROWSE_PLAY_TAGGED:
        play_tagged_files();
        break;
      case BROWSE_DOS_SHELL:
        // dos_shell may return early with the screen untouched or leave it blank with another
        // cursor; the full redraw serves both cases.
        dos_shell();
        set_cursor_shape(0);
        clear_screen();
        load_screen_font(FontTarget::TEXT);
        draw_main_screen();
        break;
      case BROWSE_DELETE:
        entry_file_name();
        delete_entry_file();
        break;
      default:
        break;
    }
  } while (result != BROWSE_QUIT);
}
