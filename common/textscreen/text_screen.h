#pragma once
// Text-mode screen primitives, written straight into video memory.
// Columns 1-80, rows 1-25; a cell that would fall outside the visible page
// is skipped rather than written.
#include <cstdint>

constexpr uint8_t PLANE_CHARACTERS = 0;
constexpr uint8_t PLANE_ATTRIBUTES = 1;

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_CELL_BYTES = 2;  // character, attribute
constexpr uint16_t SCREEN_PAGE_BYTES =
    SCREEN_COLUMNS * SCREEN_ROWS * SCREEN_CELL_BYTES;       // the visible page
constexpr uint16_t SCREEN_SAVE_OFFSET = SCREEN_PAGE_BYTES;  // the save area right behind it
constexpr int MAX_TEXT_LENGTH = 127;

void fill_rect(int8_t x1, int8_t y1, int8_t x2, int8_t y2, uint8_t value, uint8_t plane);
void put_text(int x, int y, const char* text, uint8_t attribute);
void clear_screen();
void draw_box(int x1, int y1, int x2, int y2);
void draw_window(int x1, int y1, int x2, int y2, uint8_t attribute);
void save_screen();
void restore_screen();
void set_cursor_shape(int shown);
void set_border_colour(uint8_t colour);

enum class FontTarget { TEXT, GRAPHICS };
void load_screen_font(FontTarget target);
void restore_text_mode();

struct TextColour {
  uint8_t red, green, blue;
};
constexpr int TEXT_COLOURS = 16;
struct TextPalette {
  TextColour colour[TEXT_COLOURS];
};
static_assert(sizeof(TextPalette) == TEXT_COLOURS * sizeof(TextColour));
extern const TextPalette DEFAULT_TEXT_PALETTE;
extern const TextPalette STANDARD_TEXT_PALETTE;
extern TextPalette text_palette;

// DAC register that shows text colour k.
extern const uint8_t TEXT_COLOUR_DAC_REGISTER[TEXT_COLOURS];

void set_default_text_palette();
void apply_text_palette(const TextPalette& palette);
enum class FadeDirection { OUT, IN };
void fade_text_palette(FadeDirection direction);

// Forgets the font table kept in machine memory (a fresh machine).
void reset_text_screen_state();
