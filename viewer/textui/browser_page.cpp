/*
 * Draws the file list as a page of four columns of ten rows, paints the cursor and tag colours,
 * and handles the directory line and the drive prompt. draw_page settles browser.page_start on a
 * page boundary, and highlight_entry relies on that to turn an entry number into a screen
 * position. change_drive leaves its errors in shell.pending_status for browse to report, while
 * highlight_entry reports a failed header probe itself.
 */
#include <cstring>

#include "common/textscreen/text_screen.h"
#include "platform/dos/dos.h"
#include "viewer/anim/loader.h"
#include "viewer/shell/shell_state.h"
#include "viewer/textui/browser.h"
#include "viewer/textui/keyboard.h"
#include "viewer/textui/main_screen.h"
#include "viewer/textui/messages.h"

namespace {

constexpr int LIST_TOP_ROW = 6;
constexpr int LIST_BOTTOM_ROW = 15;
constexpr int ROWS_PER_COLUMN = COLUMN_ENTRIES;
constexpr int COLUMNS = PAGE_COLUMNS;
constexpr int COLUMN_STEP = 17;
// A column's band: from the cell after its left border to the one before
// the next border.
constexpr int FIRST_BAND_LEFT = 7;
constexpr int BAND_WIDTH = 16;
constexpr int INFO_FIRST_ROW = 18;
constexpr int INFO_LAST_ROW = 19;
constexpr int DIRECTORY_ROW = 23;
constexpr int DIRECTORY_COLUMN = 27;
constexpr int DIRECTORY_CELLS = 46;
constexpr int DIRECTORY_LONGEST = 45;

constexpr uint8_t ATTR_BAND = 0x70;
constexpr uint8_t ATTR_TAGGED = 0x74;
constexpr uint8_t ATTR_CURSOR = 0x4F;
constexpr uint8_t ATTR_CURSOR_TAGGED = 0x40;

// Columns 0 to 3 start at 7, 24, 41 and 58; with bands 16 wide, one cell stays free between them
// for the border.
int band_left(int column) { return COLUMN_STEP * column + FIRST_BAND_LEFT; }
int band_right(int column) { return band_left(column) + BAND_WIDTH - 1; }

void fill_cells(int x1, int y1, int x2, int y2, uint8_t value, uint8_t plane) {
  fill_rect(static_cast<int8_t>(x1), static_cast<int8_t>(y1), static_cast<int8_t>(x2),
            static_cast<int8_t>(y2), value, plane);
}

void set_band_attribute(int column, int row, uint8_t attribute) {
  fill_cells(band_left(column), row, band_right(column), row, attribute, PLANE_ATTRIBUTES);
}

bool entry_tagged(int entry) {
  return entry >= 1 && entry <= MAX_ENTRIES && browser.entry_table[entry].tagged != 0;
}

}  // namespace

void clear_file_info() {
  fill_cells(1, INFO_FIRST_ROW, SCREEN_COLUMNS, INFO_LAST_ROW, ' ', PLANE_CHARACTERS);
}

int draw_page() {
  const int last_index = browser.entry_count - 1;
  // Pages start at 1, 41, 81 and so on. With 80 entries, a request for 80 or 81 is cut to 79 and
  // gives 41; uncut, 80 would give the empty page at 81. An empty list still gives 1.
  const int t = browser.page_start < last_index ? browser.page_start : last_index;
  browser.page_start = PAGE_ENTRIES * (t / PAGE_ENTRIES) + 1;
  for (int k = 0; k < COLUMNS; ++k) {
    fill_cells(band_left(k), LIST_TOP_ROW, band_right(k), LIST_BOTTOM_ROW, ' ', PLANE_CHARACTERS);
    fill_cells(band_left(k), LIST_TOP_ROW, band_right(k), LIST_BOTTOM_ROW, ATTR_BAND,
               PLANE_ATTRIBUTES);
  }
  int shown = 0;
  for (int p = 0; p < PAGE_ENTRIES; ++p) {
    const int entry = browser.page_start + p;
    // The last possible page, 281 to 320, runs past the table's 300 entries. Blank slots are
    // neither drawn nor counted.
    if (entry > MAX_ENTRIES || browser.entry_table[entry].text[0] == '\0') continue;
    const int column = p / ROWS_PER_COLUMN;
    const int row = LIST_TOP_ROW + p % ROWS_PER_COLUMN;
    put_text(band_left(column) + 1, row, browser.entry_table[entry].text, 0);
    ++shown;
    if (entry_tagged(entry)) set_band_attribute(column, row, ATTR_TAGGED);
  }
  return shown;
}

void highlight_entry(int entry, bool on) {
  // Entry 57 gives column (56 / 10) % 4 = 1 and row 6 + 6 = 12. The page is not checked, so the
  // entry must belong to the one on screen.
  const int column = ((entry - 1) / ROWS_PER_COLUMN) % COLUMNS;
  const int row = LIST_TOP_ROW + (entry - 1) % ROWS_PER_COLUMN;
  // A status still pending blocks the probe, which would otherwise overwrite an error that browse
  // has yet to report.
  if (entry_is_file(browser.cursor_entry) && browser.file_info_enabled != 0 &&
      shell.pending_status == LOAD_OK) {
    if (on) {
      entry_file_name();
      shell.pending_status = probe_header(shell.current_file_name);
      if (shell.pending_status != LOAD_OK) {
        report_status(shell.pending_status);
      } else {
        // Reads animation.header, so it has to come before release_animation.
        draw_file_info();
      }
      shell.current_file_name[0] = '\0';
      release_animation();
    } else {
      clear_file_info();
    }
  }
  uint8_t attribute;
  if (entry_tagged(entry)) {
    attribute = on ? ATTR_CURSOR_TAGGED : ATTR_TAGGED;
  } else {
    attribute = on ? ATTR_CURSOR : ATTR_BAND;
  }
  set_band_attribute(column, row, attribute);
}

void draw_current_directory() {
  // Drive, colon, backslash, then DOS's answer with its NUL.
  char text[3 + DOS_CWD_BUFFER_SIZE];
  const uint8_t drive = dos_get_disk();
  text[0] = static_cast<char>('A' + drive);
  text[1] = ':';
  text[2] = '\0';
  // After a disk or device error the disk is left alone.
  if (shell.pending_status != LOAD_DISK_ERROR && shell.pending_status != LOAD_DEVICE_ERROR) {
    char directory[DOS_CWD_BUFFER_SIZE] = {};
    if (dos_getcwd(0, directory) == DOS_OK) {
      text[2] = '\\';
      std::memcpy(text + 3, directory, std::strlen(directory) + 1);
    }
  }
  fill_cells(DIRECTORY_COLUMN, DIRECTORY_ROW, DIRECTORY_COLUMN + DIRECTORY_CELLS - 1, DIRECTORY_ROW,
             ' ', PLANE_CHARACTERS);
  char shown[DIRECTORY_LONGEST + 1];
  if (std::strlen(text) > static_cast<size_t>(DIRECTORY_LONGEST)) {
    // A text this long includes a directory, so a backslash is found. The result has the form
    // C:\....\NAME, cut to 45 characters; strncpy adds no NUL when it cuts, hence the one stored
    // below.
    const char* last_part = std::strrchr(text, '\\');
    std::memcpy(shown, text, 3);
    std::memcpy(shown + 3, "....", 4);
    std::strncpy(shown + 7, last_part, DIRECTORY_LONGEST - 7);
    shown[DIRECTORY_LONGEST] = '\0';
  } else {
    std::memcpy(shown, text, std::strlen(text) + 1);
  }
  put_text(DIRECTORY_COLUMN, DIRECTORY_ROW, shown, 0);
}

// Answers 1 after a real change of drive and 0 on cancel or error. The error paths leave the help
// hint to report_status, which redraws it after the message.
int change_drive() {
  show_message(label_text(language, LABEL_DRIVE_PROMPT));
  const KeyCode key = to_upper_ascii(read_key());
  clear_message();
  if (key == KEY_ENTER || key == KEY_ESC) {
    show_help_hint();
    return 0;
  }
  if (key < 'A' || key > 'Z') {
    shell.pending_status = LOAD_BAD_DRIVE_LETTER;
    return 0;
  }
  const auto drive = static_cast<uint8_t>(key - 'A');
  const uint8_t drives = dos_select_disk(drive);
  // DOS answers a selection with a drive count, not an error, so reading the current disk back is
  // what proves the switch. Typing c gives 'C' and drive 2.
  if (drives < drive || dos_get_disk() != drive) {
    shell.pending_status = LOAD_BAD_DRIVE;
    return 0;
  }
  show_help_hint();
  return 1;
}
