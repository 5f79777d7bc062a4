/*
 * Opens the graphics display: mode 13h, an optional title, a background fade, then the whole
 * palette. start_display drives these steps from the global animation record, so a film must be
 * loaded before it is called. The title and fade loops only test for a key and leave it unread, so
 * one key press cuts short all that remain.
 */
#include "viewer/playback/vga_display.h"

#include "common/textscreen/text_screen.h"
#include "platform/bios/video_bios.h"
#include "platform/machine/cpu.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/timing.h"
#include "viewer/textui/keyboard.h"

namespace {
constexpr uint8_t MODE_13H = 0x13;
constexpr uint8_t TITLE_COLOUR = 7;
constexpr int TITLE_ROW = 8;
constexpr int TITLE_CENTRE_COLUMN = 21;
constexpr uint8_t TITLE_FADE_TOP = 43;
constexpr uint8_t TITLE_FADE_OUT_START = 45;
constexpr int TITLE_HOLD_STEPS = 99;
constexpr uint16_t TITLE_HOLD_STEP_MS = 15;
constexpr int TITLE_WIPE_BLANKS = 41;
constexpr int BACKGROUND_FADE_STEPS = 63;
constexpr int COLOURS_PER_RETRACE = 35;

bool in_retrace() { return (port_in8(VGA_INPUT_STATUS_PORT) & VGA_STATUS_RETRACE) != 0; }

// Centres by length: 10 characters give column 21 - 5 = 16, which the zero-based BIOS call takes
// as 15.
void put_title_cursor(int length) {
  int column = TITLE_CENTRE_COLUMN - length / 2;
  bios_set_cursor_position(static_cast<uint8_t>(TITLE_ROW - 1), static_cast<uint8_t>(column - 1));
}

void show_title(const char* title) {
  int length = 0;
  while (length < TEXT_FIELD_SIZE && title[length] != '\0') ++length;
  // With colour 7 black the text is drawn unseen; the DAC writes below then fade it in.
  set_dac_colour(TITLE_COLOUR, 0, 0, 0);
  put_title_cursor(length);
  for (int i = 0; i < length; ++i) bios_teletype(static_cast<uint8_t>(title[i]), TITLE_COLOUR);
  for (uint8_t level = 1; level <= TITLE_FADE_TOP && !key_waiting(); level += 2) {
    set_dac_colour(TITLE_COLOUR, level, 0, 0);
  }
  for (int step = 0; step < TITLE_HOLD_STEPS && !key_waiting(); ++step) {
    corrected_delay(TITLE_HOLD_STEP_MS);
  }
  // The level is signed because it runs 45, 43 down to 1 and then -1; an unsigned byte would wrap
  // to 255 instead of ending the loop.
  for (int level = TITLE_FADE_OUT_START; level >= 1 && !key_waiting(); level -= 2) {
    set_dac_colour(TITLE_COLOUR, static_cast<uint8_t>(level), 0, 0);
  }
  put_title_cursor(length);
  for (int i = 0; i < TITLE_WIPE_BLANKS; ++i) bios_teletype(' ', TITLE_COLOUR);
}

uint8_t positive_part(int v) { return v > 0 ? static_cast<uint8_t>(v) : 0; }

// Each component starts 63 below its target: a red of 20 starts at -43, first shows at step 44 and
// reaches 20 at step 63.
void fade_in_background() {
  const uint8_t* colour0 = animation.header.palette;
  int r = colour0[0] - 63;
  int g = colour0[1] - 63;
  int b = colour0[2] - 63;
  for (int step = 0; step < BACKGROUND_FADE_STEPS && !key_waiting(); ++step) {
    ++r;
    ++g;
    ++b;
    if (r > 0 || g > 0 || b > 0)
      set_dac_colour(0, positive_part(r), positive_part(g), positive_part(b));
  }
}
}  // namespace

void set_mode_13h() { bios_set_video_mode(MODE_13H); }

void set_dac_colour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  bios_set_dac_register(index, red, green, blue);
}

void load_palette() {
  const uint8_t* palette = animation.header.palette;
  cpu_cli();
  // Waits out a retrace already under way, so that the first batch starts with a fresh one.
  while (in_retrace()) {
  }
  for (int i = 0; i < 256; ++i) {
    // Batches start at colours 0, 35, 70 and so on up to 245, eight in all.
    if (i % COLOURS_PER_RETRACE == 0) {
      while (!in_retrace()) {
      }
    }
    port_out8(VGA_DAC_WRITE_INDEX_PORT, static_cast<uint8_t>(i));
    port_out8(VGA_DAC_DATA_PORT, palette[3 * i]);
    port_out8(VGA_DAC_DATA_PORT, palette[3 * i + 1]);
    port_out8(VGA_DAC_DATA_PORT, palette[3 * i + 2]);
  }
  cpu_sti();
}

int start_display() {
  set_mode_13h();
  load_screen_font(FontTarget::GRAPHICS);
  if (animation.header.title[0] != '\0') show_title(animation.header.title);
  fade_in_background();
  // Any key but Esc is used up here and playback goes on.
  if (key_waiting() && read_key() == KEY_ESC) return 1;
  load_palette();
  return 0;
}
