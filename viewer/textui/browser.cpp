/*
 * Keeps the browser's list of folders and films and acts on the entry under the cursor.
 * scan_directory fills the table from slot 1, and sort_entries orders a range of it. An entry's
 * kind is known from its first character alone, and its file name is recovered from the displayed
 * text, so the text's layout is shared by the code that writes and reads it. delete_entry_file
 * works on shell.current_file_name, which entry_file_name must have set first.
 */
#include "viewer/textui/browser.h"

#include <cstring>

#include "common/textscreen/text_format.h"
#include "platform/dos/dos.h"
#include "viewer/shell/shell_state.h"
#include "viewer/textui/beep.h"
#include "viewer/textui/main_screen.h"
#include "viewer/textui/messages.h"

BrowserState browser;

void reset_browser_state() { browser = BrowserState{}; }

namespace {

constexpr uint32_t KILOBYTE = 1024;
constexpr uint32_t MEGABYTE = 1024 * 1024;
constexpr uint32_t LARGEST_KILOBYTES = 10000;
constexpr uint32_t LARGEST_MEGABYTES = 100;

// An 8.3 name: eight characters, then the dot and three more.
constexpr size_t NAME_LENGTH = 8;
constexpr size_t EXTENSION_LENGTH = 4;  // with its dot
// A listed file: the name padded to 9, then its size in 4 digits and K, or
// in 2 and Mb.
constexpr int LISTED_NAME_WIDTH = NAME_LENGTH + 1;
constexpr int KILOBYTE_DIGITS = 4;
constexpr int MEGABYTE_DIGITS = 2;
constexpr const char* FILM_EXTENSION = ".ZM";
constexpr const char* BACKUP_EXTENSION = "BAK";
// Beeped when the backup rename fails.
constexpr uint16_t FAILURE_HZ = 1000;
constexpr uint16_t FAILURE_MS = 100;

// Slots count from 1. A number outside the table gives the same answer as an empty slot, so the
// tests built on this need no range check.
char entry_first_char(int entry) {
  if (entry < 1 || entry > MAX_ENTRIES) return '\0';
  return browser.entry_table[entry].text[0];
}

// Splits an 8.3 name at its dot; the extension keeps the dot.
void split_name(const char* full, char* name, char* extension) {
  const char* dot = std::strchr(full, '.');
  const size_t name_length = dot != nullptr ? static_cast<size_t>(dot - full) : std::strlen(full);
  const size_t kept = name_length < NAME_LENGTH ? name_length : NAME_LENGTH;
  std::memcpy(name, full, kept);
  name[kept] = '\0';
  extension[0] = '\0';
  if (dot != nullptr) {
    const size_t ext_length =
        std::strlen(dot) < EXTENSION_LENGTH ? std::strlen(dot) : EXTENSION_LENGTH;
    std::memcpy(extension, dot, ext_length);
    extension[ext_length] = '\0';
  }
}

// Compares as unsigned, so characters above 0x7F sort after ASCII. A folder's backslash, 0x5C,
// sorts after the capital letters.
int compare_texts(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  while (*x != 0 && *x == *y) {
    ++x;
    ++y;
  }
  return static_cast<int>(*x) - static_cast<int>(*y);
}

// Moves the texts only; the tagged flags stay with their slots.
void swap_texts(int a, int b) {
  char held[ENTRY_TEXT_SIZE];
  std::memcpy(held, browser.entry_table[a].text, ENTRY_TEXT_SIZE);
  std::memcpy(browser.entry_table[a].text, browser.entry_table[b].text, ENTRY_TEXT_SIZE);
  std::memcpy(browser.entry_table[b].text, held, ENTRY_TEXT_SIZE);
}

void quicksort(int low, int high) {
  char pivot[ENTRY_TEXT_SIZE];
  // Copied out because the swaps may move the pivot's own entry.
  std::memcpy(pivot, browser.entry_table[(low + high) / 2].text, ENTRY_TEXT_SIZE);
  int i = low;
  int j = high;
  while (i <= j) {
    while (compare_texts(browser.entry_table[i].text, pivot) < 0) ++i;
    while (compare_texts(browser.entry_table[j].text, pivot) > 0) --j;
    if (i <= j) {
      swap_texts(i, j);
      ++i;
      --j;
    }
  }
  if (low < j) quicksort(low, j);
  if (i < high) quicksort(i, high);
}

// Fills the next entry from one directory item; false when it is not listed.
bool entry_from_item(const DosFindData& item, FileEntry& entry) {
  // An exact match, so a folder with a further attribute, such as hidden, is not listed; files are
  // held to none or archive alone below.
  if (item.attributes == DOS_ATTR_DIRECTORY) {
    if (std::strcmp(item.name, ".") == 0) return false;
    // The backslash marks a folder for entry_is_directory. The parent folder is kept and shows as
    // \.. in the list.
    entry.text[0] = '\\';
    std::strncpy(entry.text + 1, item.name, ENTRY_TEXT_SIZE - 2);
    entry.text[ENTRY_TEXT_SIZE - 1] = '\0';
    return true;
  }
  if (item.attributes != 0 && item.attributes != DOS_ATTR_ARCHIVE) return false;
  char name[NAME_LENGTH + 1];
  char extension[EXTENSION_LENGTH + 1];
  split_name(item.name, name, extension);
  if (std::strcmp(extension, FILM_EXTENSION) != 0) return false;
  format_file_entry(entry.text, name, item.size);
  return true;
}

}  // namespace

// Each form fills 14 characters: 9 + 4 + 1, 9 + 1 + 2 + 2 or 9 + 5. Sizes round down: 10,240,000
// bytes is 10000 kilobytes, too many for four digits, and shows as 9 Mb.
void format_file_entry(char* out, const char* name, uint32_t size) {
  int length = format_padded(out, name, LISTED_NAME_WIDTH);
  if (size / KILOBYTE < LARGEST_KILOBYTES) {
    length += format_unsigned(out + length, size / KILOBYTE, KILOBYTE_DIGITS);
    append_text(out, "K");
  } else if (size / MEGABYTE < LARGEST_MEGABYTES) {
    out[length++] = ' ';
    length += format_unsigned(out + length, size / MEGABYTE, MEGABYTE_DIGITS);
    append_text(out, "Mb");
  } else {
    // Three digits would not fit the 14-character text.
    append_text(out, ">99Mb");
  }
}

// A text that starts with a space is neither a file nor a folder.
bool entry_is_file(int entry) {
  const char first = entry_first_char(entry);
  return first != '\0' && first != '\\' && first != ' ';
}

bool entry_is_directory(int entry) { return entry_first_char(entry) == '\\'; }

void scan_directory() {
  for (FileEntry& entry : browser.entry_table) entry = FileEntry{};
  int used = 0;
  // Folders first, so that each stays reachable however many films there
  // are; the films DOS returns after the table is full are left out.
  for (bool folders : {true, false}) {
    DosFindData item;
    // With this attribute DOS returns ordinary files as well as folders, so each pass picks out
    // its own kind.
    uint16_t error = dos_find_first("*.*", DOS_ATTR_DIRECTORY, item);
    while (error == DOS_OK && used < MAX_ENTRIES) {
      const bool folder = (item.attributes & DOS_ATTR_DIRECTORY) != 0;
      // The slot is taken only if the item is accepted; otherwise the next item tries the same
      // one.
      if (folder == folders && entry_from_item(item, browser.entry_table[used + 1])) ++used;
      error = dos_find_next(item);
    }
  }
  browser.entry_count = used;
  // An empty list still gets one entry, the notice, so entry_count is at least 1 after a scan.
  if (used == 0) {
    std::strncpy(browser.entry_table[1].text, NO_ENTRIES_TEXT, ENTRY_TEXT_SIZE - 1);
    browser.entry_count = 1;
  }
}

// Limits are drawn into the table, and a range of fewer than two entries is left alone.
void sort_entries(int first, int last) {
  if (first < 1) first = 1;
  if (last > MAX_ENTRIES) last = MAX_ENTRIES;
  if (first < last) quicksort(first, last);
}

// Takes the listed text up to its first space, so the padding and size fall away and INTRO with
// its size becomes INTRO.ZM. With no entry under the cursor the result is just the extension.
void entry_file_name() {
  const char* text = entry_first_char(browser.cursor_entry) != '\0'
                         ? browser.entry_table[browser.cursor_entry].text
                         : "";
  char* out = shell.current_file_name;
  // Room for the name, ".ZM" and the NUL.
  constexpr int longest_name = FILE_NAME_SIZE - 4;
  int length = 0;
  while (length < longest_name && text[length] != '\0' && text[length] != ' ') {
    out[length] = text[length];
    ++length;
  }
  std::memcpy(out + length, FILM_EXTENSION, std::strlen(FILM_EXTENSION) + 1);
}

// Lets an action on tagged entries fall back on the one under the cursor; existing tags are left
// as they are.
void tag_cursor_if_none() {
  for (int n = 1; n <= browser.entry_count && n <= MAX_ENTRIES; ++n) {
    if (browser.entry_table[n].tagged != 0) return;
  }
  if (browser.cursor_entry >= 1 && browser.cursor_entry <= MAX_ENTRIES) {
    browser.entry_table[browser.cursor_entry].tagged = 1;
  }
}

// Nothing is erased: INTRO.ZM loses its last two characters and becomes INTRO.BAK. The new name is
// one character longer, hence the larger buffer.
void delete_entry_file() {
  char backup[FILE_NAME_SIZE + 1];
  const size_t length = std::strlen(shell.current_file_name);
  // The "ZM" of the extension gives way to "BAK".
  constexpr size_t REPLACED = 2;
  if (length < REPLACED) return;
  std::memcpy(backup, shell.current_file_name, length - REPLACED);
  std::memcpy(backup + length - REPLACED, BACKUP_EXTENSION, std::strlen(BACKUP_EXTENSION) + 1);
  if (dos_rename(shell.current_file_name, backup) != DOS_OK) beep(FAILURE_HZ, FAILURE_MS);
}
