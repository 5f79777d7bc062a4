/*
 * Shows text through BIOS calls and, when standard output is redirected, also gathers each row in
 * a line buffer that goes out as plain text. console_begin has to run first, because it fixes the
 * attribute and the redirection flag the printing functions use. The cursor position is not stored
 * here: each function that needs it asks the BIOS, while the line buffer follows it by column.
 */
#include "converters/console.h"

#include <cstring>

#include "common/textscreen/text_screen.h"
#include "platform/bios/video_bios.h"
#include "platform/dos/dos.h"

namespace {

constexpr uint16_t STANDARD_OUTPUT = 1;
constexpr int LINE_CAPACITY = 256;

struct ConsoleState {
  uint8_t attribute = 0x07;
  bool redirected = false;
  // The text of the current row for redirected output.
  char line[LINE_CAPACITY] = {};
  int line_length = 0;
};
ConsoleState console;

void cursor(uint8_t& row, uint8_t& column) { bios_get_cursor_position(row, column); }

// A row with nothing noted writes nothing, so no empty line goes out for it; a row of blanks alone
// still gives a bare newline.
void flush_line() {
  if (!console.redirected || console.line_length == 0) return;
  // The blanks a cleared line ends with carry nothing.
  while (console.line_length > 0 && console.line[console.line_length - 1] == ' ')
    --console.line_length;
  console.line[console.line_length++] = '\n';
  uint16_t done = 0;
  dos_write_bytes(STANDARD_OUTPUT, console.line, static_cast<uint16_t>(console.line_length), done);
  console.line_length = 0;
}

// Stores by column instead of appending, so text printed again over the same columns replaces the
// old. A jump from length 5 to column 23 first fills 5 to 22 with blanks. The last buffer cell
// stays free for flush_line's newline.
void note_character(char c, int column) {
  if (!console.redirected || column >= LINE_CAPACITY - 1) return;
  while (console.line_length < column) console.line[console.line_length++] = ' ';
  console.line[column] = c;
  if (console.line_length <= column) console.line_length = column + 1;
}

void new_line(uint8_t& row, uint8_t& column) {
  flush_line();
  column = 0;
  // row counts from 0: 23 still steps down to 24, while 24 stays and the screen scrolls instead.
  if (row + 1 < SCREEN_ROWS) {
    ++row;
  } else {
    bios_scroll_up(1, console.attribute, 0, 0, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1);
  }
}

}  // namespace

void console_begin() {
  uint8_t character = 0;
  bios_read_char_attr(character, console.attribute);
  uint16_t info = 0;
  console.redirected =
      dos_device_info(STANDARD_OUTPUT, info) == DOS_OK && (info & DOS_DEVICE_CONSOLE_OUTPUT) == 0;
  console.line_length = 0;
}

void console_end() { flush_line(); }

void console_goto(int column, int row) {
  uint8_t r = 0, c = 0;
  cursor(r, c);
  // Moving within the same row keeps the gathered line, so a message can be rewritten before the
  // line goes out.
  if (row - 1 != r) flush_line();
  bios_set_cursor_position(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
}

int console_column() {
  uint8_t r = 0, c = 0;
  cursor(r, c);
  return c + 1;
}

int console_row() {
  uint8_t r = 0, c = 0;
  cursor(r, c);
  return r + 1;
}

void console_print(const char* text) {
  uint8_t row = 0, column = 0;
  cursor(row, column);
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      new_line(row, column);
    } else {
      bios_set_cursor_position(row, column);
      bios_write_char_attr(static_cast<uint8_t>(*p), console.attribute, 1);
      note_character(*p, column);
      if (++column >= SCREEN_COLUMNS) new_line(row, column);
    }
  }
  // The loop places the cursor only before writing a character, so it must still be moved behind
  // the last one.
  bios_set_cursor_position(row, column);
}

void console_clear_to_end_of_line() {
  uint8_t row = 0, column = 0;
  cursor(row, column);
  bios_write_char_attr(' ', console.attribute, static_cast<uint16_t>(SCREEN_COLUMNS - column));
  if (console.redirected && console.line_length > column) console.line_length = column;
}

void console_delete_line() {
  uint8_t row = 0, column = 0;
  cursor(row, column);
  bios_scroll_up(1, console.attribute, row, 0, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1);
}

bool console_redirected() { return console.redirected; }

void reset_console_state() { console = ConsoleState{}; }
