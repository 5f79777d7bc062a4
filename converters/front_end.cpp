/*
 * Runs one converter over the files that match a pattern. convert_batch prepares the screen, turns
 * an argument into a prefix and a pattern, then walks the DOS search and hands each name to
 * convert_one, which runs the program's halves and shows their outcome. Failures gather in
 * front_end.some_failed, which decides the exit status, and hidden_mode keeps the list off the
 * screen. Both stay set after a batch, so another one in the same run needs reset_front_end_state
 * first.
 */
#include "converters/front_end.h"

#include <cstring>

#include "common/textscreen/text_format.h"
#include "common/textscreen/text_screen.h"
#include "converters/console.h"
#include "converters/search_path.h"
#include "converters/title_window.h"
#include "platform/dos/dos.h"

FrontEndState front_end;

void reset_front_end_state() { front_end = FrontEndState{}; }

namespace {

constexpr const char* HIDDEN_WORD = "HIDDEN";
constexpr const char* NO_MATCH = "Files specificati non trovati.";
constexpr const char* NO_ZM_FILE = "Nessun file ZM nella directory corrente.";
constexpr const char* NO_SCREEN_BUFFER = "Memoria non sufficiente\n";
constexpr const char* LINE_START = "FILE : ";
constexpr const char* LINE_ARROW = " >  ";
// With the 7 characters of LINE_START and the 4 of LINE_ARROW this makes 23, so the result begins
// at column 24.
constexpr int NAME_WIDTH = 12;
constexpr int RESULT_COLUMN = 24;  // just behind the arrow
constexpr int FIRST_ROW = 6;       // the list starts below it
constexpr int FIRST_LIST_ROW = 7;
constexpr int LAST_LIST_ROW = 20;
constexpr int END_ROW = 23;
// Plain files only: no directories, hidden or system files.
constexpr uint8_t PLAIN_FILES = 0;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Only the argument is put in capitals, so HIDDEN_WORD must be written in them. Both texts have to
// end together: "hidden" matches, "HID" and "HIDDENX" do not.
bool is_hidden_word(const char* argument) {
  size_t i = 0;
  for (; argument[i] != '\0' && HIDDEN_WORD[i] != '\0'; ++i)
    if (upper(argument[i]) != HIDDEN_WORD[i]) return false;
  return argument[i] == '\0' && HIDDEN_WORD[i] == '\0';
}

// Prints the code's message at column 24; answers whether there was one.
bool show_result(const ConverterProgram& program, ConversionResult code) {
  // Clearing from here to the end of the row lets the second half's message replace the first's,
  // along with anything printed behind the arrow.
  console_goto(RESULT_COLUMN, console_row());
  console_clear_to_end_of_line();
  const char* message = code < CONVERSION_RESULT_COUNT ? program.messages[code] : nullptr;
  if (message == nullptr) return false;
  console_print(message);
  return true;
}

// CONVERT_WRONG_VERSION and CONVERT_ALREADY_V3 are left out: such a file gets its message but does
// not change the exit status.
bool counts_as_failure(ConversionResult code) {
  return (code >= CONVERT_NO_MEMORY && code <= CONVERT_CANNOT_OPEN) ||
         code == CONVERT_UNKNOWN_VERSION;
}

void print_file_line(const char* name) {
  next_list_line();
  console_clear_to_end_of_line();
  char line[CONVERTER_PATH_SIZE + 32] = {};
  append_text(line, LINE_START);
  char padded[CONVERTER_PATH_SIZE + 1] = {};
  format_right(padded, name, NAME_WIDTH);
  append_text(line, padded);
  append_text(line, LINE_ARROW);
  console_print(line);
}

// Prefix plus name; false if that passes the path limit.
bool file_path(const char* name, char* path) {
  // The sum may reach 79, which leaves the last of the path's 80 bytes for the terminator.
  if (std::strlen(front_end.prefix) + std::strlen(name) > static_cast<size_t>(CONVERTER_PATH_MAX))
    return false;
  std::strcpy(path, front_end.prefix);
  std::strcat(path, name);
  return true;
}

void convert_one(const ConverterProgram& program, const char* name) {
  char path[CONVERTER_PATH_SIZE] = {};
  const bool fits = file_path(name, path);
  const bool visible = front_end.hidden_mode == 0;
  if (visible) print_file_line(name);
  // A path over the limit never reaches the converter; it is shown and counted as a file that
  // cannot be opened.
  ConversionResult code = fits ? program.first_half(path) : CONVERT_CANNOT_OPEN;
  if (visible) show_result(program, code);
  if (code == CONVERTED && program.second_half != nullptr) {
    // Overwrites the first half's code, so a failure here counts although the first half
    // succeeded.
    code = program.second_half(path);
    if (visible) show_result(program, code);
  }
  if (counts_as_failure(code)) front_end.some_failed = true;
}

void report_no_match(bool argument_given) {
  console_goto(1, FIRST_LIST_ROW);
  if (front_end.hidden_mode == 0) console_print(argument_given ? NO_MATCH : NO_ZM_FILE);
}

}  // namespace

void print_progress_dot() {
  if (front_end.hidden_mode != 0 || console_redirected()) return;
  console_print(".");
}

void next_list_line() {
  if (console_row() >= LAST_LIST_ROW) {
    // Moving to row 7 also flushes the finished line to redirected output. Deleting that row then
    // shifts the last entry from row 20 to 19, which frees row 20 for the next.
    console_goto(1, FIRST_LIST_ROW);
    console_delete_line();
    console_goto(1, LAST_LIST_ROW);
  } else {
    console_goto(1, console_row() + 1);
  }
}

int convert_batch(int argc, char** argv, const ConverterProgram& program) {
  console_begin();
  if (program.has_hidden_mode) set_cursor_shape(0);
  // The word counts only as the second argument, so hidden mode needs a pattern before it.
  if (program.has_hidden_mode && argc > 2 && is_hidden_word(argv[2])) {
    front_end.hidden_mode = 1;
  } else {
    draw_title_window(program.title_line);
  }
  // When start fails, the batch ends before any search and finish is not called.
  if (program.start != nullptr && !program.start()) {
    if (front_end.hidden_mode == 0) console_print(NO_SCREEN_BUFFER);
    console_end();
    return BATCH_NO_SCREEN_BUFFER;
  }
  console_goto(1, FIRST_ROW);
  const bool argument_given = argc > 1;
  bool searchable = true;
  if (argument_given) searchable = build_search(argv[1], front_end.prefix, front_end.pattern);

  DosFindData found;
  if (!searchable) {
    // A pattern too long for its buffer names no file that could be read.
    front_end.some_failed = true;
    if (front_end.hidden_mode == 0) {
      const size_t length = std::strlen(argv[1]);
      // Keeps the last 12 characters, the width of the name column: an argument of 90 starts at
      // its character 78.
      print_file_line(argv[1] + (length > NAME_WIDTH ? length - NAME_WIDTH : 0));
      show_result(program, CONVERT_CANNOT_OPEN);
    }
  } else if (dos_find_first(front_end.pattern, PLAIN_FILES, found) != DOS_OK) {
    report_no_match(argument_given);
  } else {
    do {
      convert_one(program, found.name);
    } while (dos_find_next(found) == DOS_OK);
  }

  if (program.finish != nullptr) program.finish();
  console_goto(1, END_ROW);
  if (front_end.hidden_mode == 0) set_cursor_shape(1);
  console_end();
  // A search that finds nothing is not a failure and still gives BATCH_OK.
  return front_end.some_failed ? BATCH_SOME_FAILED : BATCH_OK;
}
