#pragma once
// The converters' console: text at the cursor in the colour found under it
// at start, clear to end of line, delete line. When standard output is not
// the console device, each finished line also goes there as plain text.
#include <cstdint>

// Notes the colour under the cursor and where standard output goes.
void console_begin();
// Writes the line in progress to redirected output.
void console_end();
// 1-based column and row.
void console_goto(int column, int row);
int console_column();
int console_row();
// Characters at the cursor; '\n' moves to column 1 of the next row. The
// cursor wraps at column 80 and the screen scrolls below row 25.
void console_print(const char* text);
// Blanks from the cursor to column 80; the cursor stays.
void console_clear_to_end_of_line();
// Removes the cursor's row: the rows below move up, row 25 comes blank.
void console_delete_line();
// True when standard output is redirected (plain lines are written).
bool console_redirected();

void reset_console_state();
