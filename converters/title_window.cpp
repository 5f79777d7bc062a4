/*
 * Switches to text mode 3, colours the top band and puts a window with its shadow on it, then
 * writes the title line inside. The order counts, because the window, the shadow and the text each
 * paint over part of what came before.
 */
#include "converters/title_window.h"

#include "common/textscreen/text_screen.h"
#include "platform/bios/video_bios.h"

namespace {
constexpr uint8_t TEXT_MODE = 3;
constexpr uint8_t BAND_ATTRIBUTE = 0x10;    // black on blue
constexpr uint8_t WINDOW_ATTRIBUTE = 0x70;  // black on light grey
constexpr uint8_t SHADOW_ATTRIBUTE = 0x18;  // dark grey on blue
constexpr int BAND_ROWS = 5;
constexpr int WINDOW_LEFT = 7, WINDOW_TOP = 2, WINDOW_RIGHT = 73, WINDOW_BOTTOM = 4;
constexpr int TITLE_COLUMN = 9, TITLE_ROW = 3;

int8_t s8(int v) { return static_cast<int8_t>(v); }
}  // namespace

void draw_title_window(const char* title_line) {
  bios_set_video_mode(TEXT_MODE);
  set_cursor_shape(0);
  fill_rect(1, 1, SCREEN_COLUMNS, BAND_ROWS, BAND_ATTRIBUTE, PLANE_ATTRIBUTES);
  draw_window(WINDOW_LEFT, WINDOW_TOP, WINDOW_RIGHT, WINDOW_BOTTOM, WINDOW_ATTRIBUTE);
  // The viewer's window with the converters' own shadow colour.
  fill_rect(s8(WINDOW_RIGHT + 1), s8(WINDOW_TOP), s8(WINDOW_RIGHT + 1), s8(WINDOW_BOTTOM + 1),
            SHADOW_ATTRIBUTE, PLANE_ATTRIBUTES);
  // With these constants this is row 5, columns 8 to 74: the band's last row, meeting the
  // right-hand strip at column 74.
  fill_rect(s8(WINDOW_LEFT + 1), s8(WINDOW_BOTTOM + 1), s8(WINDOW_RIGHT + 1), s8(WINDOW_BOTTOM + 1),
            SHADOW_ATTRIBUTE, PLANE_ATTRIBUTES);
  put_text(TITLE_COLUMN, TITLE_ROW, title_line, 0);
}
