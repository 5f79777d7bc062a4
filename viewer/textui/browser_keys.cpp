/*
 * Runs the file browser as two nested loops in browse: the outer one draws a page and places the
 * cursor, the inner one lights the entry, reports a pending status and hands one key to
 * act_on_key. A key changes the page by storing a new browser.page_start, which ends the inner
 * loop; draw_page then rounds that number to a page boundary. A non-zero result ends both loops
 * and goes to the caller. remembered_entry carries the cursor position across redraws.
 */
#include "common/textscreen/text_screen.h"
#include "viewer/playback/timing.h"
#include "viewer/shell/settings.h"
#include "viewer/shell/shell_state.h"
#include "viewer/sound/sound_device.h"
#include "viewer/textui/browser.h"
#include "viewer/textui/colour_dialog.h"
#include "viewer/textui/keyboard.h"
#include "viewer/textui/main_screen.h"
#include "viewer/textui/messages.h"

namespace {

// Must run before cursor_entry moves, since highlight_entry uses that field to decide whether file
// information has to be cleared.
void bar_off() { highlight_entry(browser.cursor_entry, false); }

// Acts on one key; answers the browser result, 0 to keep browsing.
BrowserResult act_on_key(KeyCode key) {
  BrowserState& b = browser;
  const int st = b.page_start;
  const int n = b.page_shown;
  int& cur = b.cursor_entry;
  switch (key) {
    case KEY_UP:
      bar_off();
      if (cur > st) {
        --cur;
      } else if (st > 2) {
        // The cursor lands on the previous page's last entry. From st = 41, page_start becomes 39,
        // which draw_page rounds to 1; 40 would be rounded back to 41.
        b.remembered_entry = st - 1;
        b.page_start = st - 2;
      }
      break;
    case KEY_DOWN:
      bar_off();
      if (cur < st + n - 1) {
        ++cur;
      } else if (cur % PAGE_ENTRIES == 0) {
        // A multiple of 40 closes a full page, so more entries may follow; if none do, draw_page
        // falls back to the last page.
        b.page_start = st + PAGE_ENTRIES;
      }
      break;
    case KEY_LEFT:
      bar_off();
      if (cur >= st + COLUMN_ENTRIES) cur -= COLUMN_ENTRIES;
      break;
    case KEY_RIGHT:
      bar_off();
      // With st = 1 and n = 25, entry 15 moves to 25, while 16 stays because 26 would be past the
      // list.
      if (cur < st + n - COLUMN_ENTRIES) cur += COLUMN_ENTRIES;
      break;
    case KEY_PGUP:
      bar_off();
      if (st > 2) {
        b.page_start = st - 2;
      } else {
        cur = 1;
      }
      break;
    case KEY_PGDN:
      bar_off();
      if (n == PAGE_ENTRIES) {
        b.page_start = st + PAGE_ENTRIES;
      } else {
        // draw_page turns the last entry's number into the start of its page, and remembered_entry
        // puts the cursor on it.
        b.page_start = b.entry_count;
        b.remembered_entry = b.entry_count;
      }
      break;
    case KEY_HOME:
      bar_off();
      cur = 1;
      b.page_start = 1;
      break;
    case KEY_END:
      bar_off();
      b.page_start = b.entry_count;
      b.remembered_entry = b.entry_count;
      break;
    case KEY_SPACE:
      if (entry_is_file(cur)) {
        b.entry_table[cur].tagged = static_cast<uint8_t>((b.entry_table[cur].tagged + 1) % 2);
      }
      // Repainted after the toggle so that the row takes the colour of its new tag.
      bar_off();
      if (!entry_is_directory(cur + 1)) {
        if (cur < st + n - 1) {
          ++cur;
        } else if (cur == PAGE_ENTRIES) {
          b.page_start = st + PAGE_ENTRIES;
        }
      }
      break;
    case KEY_ENTER:
      b.remembered_entry = cur;
      if (entry_is_directory(cur)) {
        bar_off();
        b.page_start = 1;
        b.remembered_entry = 1;
        return BROWSE_CHANGE_DIRECTORY;
      }
      if (entry_is_file(cur)) return BROWSE_PLAY_TAGGED;
      break;
    case KEY_DEL:
      b.remembered_entry = cur;
      if (entry_is_file(cur)) {
        bar_off();
        return BROWSE_DELETE;
      }
      break;
    case KEY_ESC:
      write_settings();
      bar_off();
      return BROWSE_QUIT;
    case KEY_F10:
      // The listing after the shell comes back to this entry.
      b.remembered_entry = cur;
      bar_off();
      return BROWSE_DOS_SHELL;
    case KEY_F3:
      bar_off();
      if (change_drive() != 1) break;
      // The new drive's listing starts at its top.
      b.drive_changed = true;
      b.page_start = 1;
      b.remembered_entry = 1;
      return BROWSE_CHANGE_DIRECTORY;
    case KEY_F1:
      help_screen();
      break;
    case KEY_F2:
      if (cycle_sound_device()) draw_sound_field();
      break;
    case KEY_F4:
      language = static_cast<Language>((language + 1) % 2);
      draw_labels();
      break;
    case KEY_F6:
      colour_dialog();
      break;
    case KEY_F9:
      b.file_info_enabled = static_cast<uint8_t>((b.file_info_enabled + 1) % 2);
      // Turning the information on needs no drawing here: the next highlight_entry in browse
      // probes the file and shows it.
      if (b.file_info_enabled == 0) clear_file_info();
      break;
    default: {
      int step = 0;
      if (speed_key_step(key, step)) {
        change_speed(step);
        draw_speed_bar();
      }
      break;
    }
  }
  return 0;
}

}  // namespace

BrowserResult browse() {
  BrowserState& b = browser;
  BrowserResult result = 0;
  b.drive_changed = false;
  draw_free_memory();
  draw_speed_bar();
  draw_current_directory();
  while (result == 0) {
    b.page_shown = draw_page();
    // A remembered entry outside the page, such as 12 when 41 to 50 are shown, gives way to the
    // page's first entry.
    if (b.remembered_entry > b.page_start + b.page_shown - 1 || b.remembered_entry < b.page_start) {
      b.remembered_entry = b.page_start;
    }
    b.cursor_entry = b.remembered_entry;
    const int noted_start = b.page_start;
    while (b.page_start == noted_start && result == 0) {
      highlight_entry(b.cursor_entry, true);
      if (shell.pending_status != LOAD_OK) report_status(shell.pending_status);
      result = act_on_key(read_key());
    }
  }
  return result;
}
