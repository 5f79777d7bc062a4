#pragma once
// The file browser over the current directory.
#include <cstdint>

constexpr int MAX_ENTRIES = 300;
constexpr int PAGE_ENTRIES = 40;
constexpr int PAGE_COLUMNS = 4;
constexpr int COLUMN_ENTRIES = PAGE_ENTRIES / PAGE_COLUMNS;
constexpr int ENTRY_TEXT_SIZE = 15;

struct FileEntry {
  char text[ENTRY_TEXT_SIZE];  // at most 14 characters and NUL
  uint8_t tagged;
};
static_assert(sizeof(FileEntry) == 16);

using BrowserResult = uint8_t;
constexpr BrowserResult BROWSE_CHANGE_DIRECTORY = 1;
constexpr BrowserResult BROWSE_PLAY_TAGGED = 2;
constexpr BrowserResult BROWSE_DOS_SHELL = 3;
constexpr BrowserResult BROWSE_QUIT = 4;
constexpr BrowserResult BROWSE_DELETE = 5;

struct BrowserState {
  FileEntry entry_table[MAX_ENTRIES + 1];  // entries numbered from 1
  int entry_count = 0;
  int page_start = 1;
  int cursor_entry = 1;
  int page_shown = 0;
  int remembered_entry = 0;
  uint8_t file_info_enabled = 1;
  // Set when browse ended on a drive change: the cursor entry belongs to the
  // old drive's listing, so there is no directory to enter.
  bool drive_changed = false;
};
extern BrowserState browser;
void reset_browser_state();

void scan_directory();
void sort_entries(int first, int last);
BrowserResult browse();
int draw_page();
void highlight_entry(int entry, bool on);
void draw_current_directory();
int change_drive();
void entry_file_name();
void tag_cursor_if_none();
void delete_entry_file();

// Entry text of an animation file: its name padded to 9, then the size.
void format_file_entry(char* out, const char* name, uint32_t size);
bool entry_is_file(int entry);
bool entry_is_directory(int entry);
// Blanks over the two file-information rows.
void clear_file_info();
