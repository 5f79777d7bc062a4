/*
 * Paints the viewer's text screen and keeps its fields current: speed, free memory, sound device,
 * messages and file information. Each field has fixed cells, and most drawing functions fill them
 * from shared state such as timing, sound, animation and language, so a caller changes the state
 * first and redraws afterwards. show_message replaces the help hint until show_help_hint is called
 * again. report_status goes further and holds the program until a key is waiting.
 */
#include "viewer/textui/main_screen.h"

#include <cstring>

#include "common/textscreen/text_format.h"
#include "common/textscreen/text_screen.h"
#include "platform/machine/heap.h"
#include "viewer/anim/extended_memory.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/timing.h"
#include "viewer/shell/shell_state.h"
#include "viewer/sound/sound_state.h"
#include "viewer/textui/beep.h"
#include "viewer/textui/keyboard.h"
#include "viewer/textui/messages.h"

namespace {

constexpr uint8_t ATTR_BACKGROUND = 0x17;
constexpr uint8_t ATTR_WINDOW = 0x70;
constexpr uint8_t ATTR_STATUS = 0x27;
// Foreground and background are both colour 7, so text written on it cannot be seen.
constexpr uint8_t ATTR_HIDDEN = 0x77;
constexpr uint8_t ATTR_KEY_NAMES = 0x1E;
constexpr uint8_t KEEP_ATTRIBUTES = 0;

constexpr uint8_t BOX_VERTICAL = 0xB3;
constexpr uint8_t BOX_TEE_DOWN = 0xC2;
constexpr uint8_t BOX_TEE_UP = 0xC1;
constexpr uint8_t BLOCK_FULL = 0xDB;

constexpr int STATUS_ROW = 21;
constexpr int LABEL_ROW = 20;
constexpr int MESSAGE_X = 55;
constexpr int MESSAGE_CENTRE = 66;
// Covers columns 55 to 76, the whole message window; a longer text would spill over its edges.
constexpr int MESSAGE_WIDTH = 22;
constexpr int INFO_END = 77;  // texts end in the column before

constexpr uint16_t STATUS_BEEP_HZ = 800;
constexpr uint16_t STATUS_BEEP_MS = 50;

void fill(int x1, int y1, int x2, int y2, uint8_t value, uint8_t plane) {
  fill_rect(static_cast<int8_t>(x1), static_cast<int8_t>(y1), static_cast<int8_t>(x2),
            static_cast<int8_t>(y2), value, plane);
}

int text_length(const char* text) { return static_cast<int>(std::strlen(text)); }

void put_in_message_area(const char* text) {
  // Twelve characters start at 66 - 6 = 60. Nothing is blanked here, so a longer text already
  // shown has to be cleared first.
  put_text(MESSAGE_CENTRE - text_length(text) / 2, STATUS_ROW, text, KEEP_ATTRIBUTES);
}

void put_ending_at_76(const char* text, int row) {
  // Ten characters start at column 67 and end at 76.
  put_text(INFO_END - text_length(text), row, text, KEEP_ATTRIBUTES);
}

}  // namespace

void draw_main_screen() {
  const TextPalette black{};
  // With a black palette the drawing below stays unseen until the fade at the end brings the
  // colours in.
  apply_text_palette(black);
  set_border_colour(1);

  fill(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, ' ', PLANE_CHARACTERS);
  fill(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, ATTR_BACKGROUND, PLANE_ATTRIBUTES);

  draw_window(8, 1, 72, 3, ATTR_WINDOW);
  draw_window(6, 5, 74, 16, ATTR_WINDOW);
  draw_window(4, 23, 76, 24, ATTR_WINDOW);
  draw_window(4, 21, 15, 21, ATTR_STATUS);
  draw_window(20, 21, 33, 21, ATTR_STATUS);
  draw_window(38, 21, 50, 21, ATTR_STATUS);
  draw_window(55, 21, 76, 21, ATTR_STATUS);

  // The converter starts with the text cursor here; its output stays invisible.
  fill(8, 1, 38, 1, ATTR_HIDDEN, PLANE_ATTRIBUTES);

  draw_box(6, 5, 74, 16);
  // These are the free cells between the browser's bands, so they must move together with
  // COLUMN_STEP and FIRST_BAND_LEFT.
  constexpr int SEPARATORS[3] = {23, 40, 57};
  for (int x : SEPARATORS) {
    fill(x, 5, x, 5, BOX_TEE_DOWN, PLANE_CHARACTERS);
    fill(x, 16, x, 16, BOX_TEE_UP, PLANE_CHARACTERS);
    fill(x, 6, x, 15, BOX_VERTICAL, PLANE_CHARACTERS);
  }

  put_text(10, 2, TITLE_LINE, KEEP_ATTRIBUTES);
  draw_labels();
  draw_speed_bar();
  draw_sound_field();
  show_help_hint();

  fade_text_palette(FadeDirection::IN);
}

void draw_labels() {
  put_text(6, 23, label_text(language, LABEL_DIRECTORY), KEEP_ATTRIBUTES);
  put_text(4, LABEL_ROW, label_text(language, LABEL_SPEED), KEEP_ATTRIBUTES);
  put_text(20, LABEL_ROW, label_text(language, LABEL_MEMORY), KEEP_ATTRIBUTES);
  put_text(38, LABEL_ROW, label_text(language, LABEL_SOUND), KEEP_ATTRIBUTES);
  // The hint's length differs between languages, so the old one is blanked before the new one is
  // written.
  clear_message();
  show_help_hint();
}

void draw_speed_bar() {
  int index = timing.speed_index;
  if (index > SPEED_STEPS - 1) index = SPEED_STEPS - 1;
  // A lower index gives a longer bar: 0 fills columns 4 to 15, 5 fills 4 to 10, and 12 or more
  // leaves no block.
  const int last_block = 15 - index;
  if (last_block >= 4) fill(4, STATUS_ROW, last_block, STATUS_ROW, BLOCK_FULL, PLANE_CHARACTERS);
  fill(last_block + 1, STATUS_ROW, 15, STATUS_ROW, ' ', PLANE_CHARACTERS);
}

void draw_sound_field() {
  // An unknown device number (from the settings file) shows as no device.
  const SoundDevice device = sound.sound_device < SOUND_DEVICE_NAME_COUNT ? sound.sound_device : 0;
  put_text(38, STATUS_ROW, SOUND_DEVICE_NAMES[device], KEEP_ATTRIBUTES);
}

void draw_free_memory() {
  uint32_t free_bytes = heap_free_bytes();
  // The kilobyte count is widened to 32 bits before the multiplication, so the product is not cut
  // to 16.
  if (animation.xms_present) free_bytes += uint32_t{xms_free_kb()} * BYTES_PER_KB;
  char field[32];
  // The width of 8 and the six characters of BYTES_SUFFIX add up to the window's 14 cells, columns
  // 20 to 33.
  format_unsigned(field, free_bytes, 8);
  append_text(field, BYTES_SUFFIX);
  put_text(20, STATUS_ROW, field, KEEP_ATTRIBUTES);
}

void clear_message() {
  char blanks[MESSAGE_WIDTH + 1];
  std::memset(blanks, ' ', MESSAGE_WIDTH);
  blanks[MESSAGE_WIDTH] = '\0';
  put_text(MESSAGE_X, STATUS_ROW, blanks, KEEP_ATTRIBUTES);
}

void show_help_hint() { put_in_message_area(label_text(language, LABEL_HELP_HINT)); }

void show_message(const char* text) {
  clear_message();
  put_in_message_area(text);
}

// Blocks until a key arrives. Clearing pending_status at the end keeps browse from reporting the
// same code twice and lets highlight_entry probe headers again.
void report_status(LoadStatus code) {
  show_message(status_message(language, code));
  beep(STATUS_BEEP_HZ, STATUS_BEEP_MS);
  // The key stays in the buffer: the browser acts on it next.
  while (!key_waiting()) {
  }
  clear_message();
  show_help_hint();
  shell.pending_status = LOAD_OK;
}

void draw_file_info() {
  fill(1, 18, SCREEN_COLUMNS, 19, ' ', PLANE_CHARACTERS);
  const LoadedHeader& header = animation.header;
  if (header.version == 1) {
    char title[TEXT_FIELD_SIZE + 1];
    // Works on a copy because the text is cut at its first line feed and the header should stay
    // unchanged. Version 1 shows no author row.
    std::memcpy(title, header.title, sizeof title);
    title[TEXT_FIELD_SIZE] = '\0';
    if (char* line_feed = std::strchr(title, '\n')) *line_feed = '\0';
    put_ending_at_76(title, 18);
    return;
  }
  put_ending_at_76(header.title, 18);
  // A ten-character author starts at 67 and the mark takes 63 to 65, leaving one blank between
  // them.
  put_text(INFO_END - 4 - text_length(header.author), 19, COPYRIGHT_MARK, KEEP_ATTRIBUTES);
  put_ending_at_76(header.author, 19);
}

void help_screen() {
  save_screen();
  fill(1, 5, 52, 22, ' ', PLANE_CHARACTERS);
  fill(1, 5, 52, 22, ATTR_BACKGROUND, PLANE_ATTRIBUTES);
  // The right part stops at row 20, so the message area on row 21 stays visible for the prompt.
  fill(53, 5, SCREEN_COLUMNS, 20, ' ', PLANE_CHARACTERS);
  fill(53, 5, SCREEN_COLUMNS, 20, ATTR_BACKGROUND, PLANE_ATTRIBUTES);
  // Colours the three columns that hold the key names, from F1 to ESC, at the start of the help
  // lines.
  fill(10, 6, 12, 21, ATTR_KEY_NAMES, PLANE_ATTRIBUTES);
  for (int i = 0; i < HELP_LINES; ++i) put_text(10, 6 + i, help_line(language, i), KEEP_ATTRIBUTES);
  show_message(label_text(language, LABEL_HELP_PROMPT));
  read_key();
  restore_screen();
}
