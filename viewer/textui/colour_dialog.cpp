/*
 * Lets the user edit twelve colour components of the text palette and see each change at once.
 * colour_dialog changes a copy, work, and applies it after each step; Enter stores it in
 * text_palette, while Esc drops it. Both exits then apply text_palette and restore the saved
 * screen. Cells are numbered row by row, so dividing by COMPONENTS gives the group and the
 * remainder gives the component.
 */
#include "viewer/textui/colour_dialog.h"

#include "common/textscreen/text_screen.h"
#include "viewer/textui/keyboard.h"
#include "viewer/textui/messages.h"

namespace {

constexpr uint8_t ATTR_BACKGROUND = 0x17;
constexpr uint8_t ATTR_GROUP_NAMES = 0x1E;
constexpr uint8_t ATTR_SELECTED = 0x4F;
constexpr uint8_t KEEP_ATTRIBUTES = 0;

// Text colour edited by each group: background, status bar, windows, cursor.
constexpr int GROUP_COLOUR[4] = {1, 2, 7, 4};
constexpr int SHADOW_COLOUR = 5;
constexpr int BACKGROUND_COLOUR = 1;
// Texts 0 to 10 are the dialog's lines; this one holds the component letters and is drawn once for
// each group.
constexpr int COMPONENT_LABELS_TEXT = 11;

// The cells: a row a group, a column a component (red, green, blue).
constexpr int COMPONENTS = 3;
constexpr int CELL_WIDTH = 3, CELL_STEP = 4;
constexpr int FIRST_CELL_COLUMN = 26, FIRST_CELL_ROW = 6;
constexpr int LAST_CELL_ROW = FIRST_CELL_ROW + COLOUR_CELLS / COMPONENTS - 1;
// One column right of the first cell's edge, so letters four apart fall in the middle of the
// three-wide cells.
constexpr int COMPONENT_LABELS_COLUMN = 27;

// The dialog's area, the group names' band and where the texts start.
constexpr int DIALOG_LEFT = 1, DIALOG_TOP = 5, DIALOG_RIGHT = 75, DIALOG_BOTTOM = 17;
constexpr int GROUP_NAMES_RIGHT = 26, GROUP_NAMES_BOTTOM = 10;
constexpr int TEXT_COLUMN = 10;

constexpr uint8_t STEP = 3;
// Stepping up is refused from 60 on, so 59 + 3 = 62 is the highest result and stays within the
// DAC's six bits. Stepping down is refused at 2 and below, which keeps the unsigned byte from
// wrapping; 3 still goes to 0.
constexpr uint8_t HIGHEST_BEFORE_STEP = 60;
constexpr uint8_t LOWEST_BEFORE_STEP = 2;

void fill(int x1, int y1, int x2, int y2, uint8_t value, uint8_t plane) {
  fill_rect(static_cast<int8_t>(x1), static_cast<int8_t>(y1), static_cast<int8_t>(x2),
            static_cast<int8_t>(y2), value, plane);
}

// Returns a reference into the palette, so assigning to the result edits the palette itself.
uint8_t& component(TextPalette& palette, int colour, int part) {
  TextColour& c = palette.colour[colour];
  return part == 0 ? c.red : part == 1 ? c.green : c.blue;
}

// The shadow colour follows the background at two thirds of its intensity.
void derive_shadow(TextPalette& palette) {
  for (int part = 0; part < COMPONENTS; ++part) {
    // Dividing first drops the remainder: 20 gives 2 * (20 / 3) = 12.
    component(palette, SHADOW_COLOUR, part) =
        static_cast<uint8_t>(2 * (component(palette, BACKGROUND_COLOUR, part) / 3));
  }
}

}  // namespace

void highlight_colour_cell(int cell, bool on) {
  // Cell 7 is component 1 of group 2: columns 30 to 32 on row 8.
  const int x = CELL_STEP * (cell % COMPONENTS) + FIRST_CELL_COLUMN;
  const int y = cell / COMPONENTS + FIRST_CELL_ROW;
  fill(x, y, x + CELL_WIDTH - 1, y, on ? ATTR_SELECTED : ATTR_BACKGROUND, PLANE_ATTRIBUTES);
}

void colour_dialog() {
  save_screen();
  TextPalette work = text_palette;

  fill(DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, DIALOG_BOTTOM, ' ', PLANE_CHARACTERS);
  fill(DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, DIALOG_BOTTOM, ATTR_BACKGROUND, PLANE_ATTRIBUTES);
  fill(DIALOG_LEFT, DIALOG_TOP, GROUP_NAMES_RIGHT, GROUP_NAMES_BOTTOM, ATTR_GROUP_NAMES,
       PLANE_ATTRIBUTES);
  for (int i = 0; i < COMPONENT_LABELS_TEXT; ++i) {
    put_text(TEXT_COLUMN, FIRST_CELL_ROW + i, colour_dialog_text(language, i), KEEP_ATTRIBUTES);
  }
  for (int row = FIRST_CELL_ROW; row <= LAST_CELL_ROW; ++row) {
    put_text(COMPONENT_LABELS_COLUMN, row, colour_dialog_text(language, COMPONENT_LABELS_TEXT),
             KEEP_ATTRIBUTES);
  }

  int q = 0;
  KeyCode key = 0;
  do {
    highlight_colour_cell(q, true);
    key = read_key();
    highlight_colour_cell(q, false);
    // Bound before the arrows move q, so it refers to the cell that was lit when the key was read.
    uint8_t& selected = component(work, GROUP_COLOUR[q / COMPONENTS], q % COMPONENTS);
    switch (key) {
      case KEY_UP:
        if (q >= COMPONENTS) q -= COMPONENTS;
        break;
      case KEY_DOWN:
        if (q < COLOUR_CELLS - COMPONENTS) q += COMPONENTS;
        break;
      case KEY_LEFT:
        if (q > 0) --q;
        break;
      case KEY_RIGHT:
        if (q < COLOUR_CELLS - 1) ++q;
        break;
      case '+':
      case '-': {
        if (key == '+') {
          if (selected >= HIGHEST_BEFORE_STEP) break;
          selected = static_cast<uint8_t>(selected + STEP);
        } else {
          if (selected <= LOWEST_BEFORE_STEP) break;
          selected = static_cast<uint8_t>(selected - STEP);
        }
        // Group 0 edits the background, the colour the shadow depends on; the shadow has to be
        // ready before the palette is applied.
        if (q / COMPONENTS == 0) derive_shadow(work);
        apply_text_palette(work);
        break;
      }
      case KEY_F1:
        set_default_text_palette();
        work = text_palette;
        apply_text_palette(work);
        break;
      default:
        break;
    }
  } while (key != KEY_ENTER && key != KEY_ESC);

  if (key == KEY_ENTER) text_palette = work;
  apply_text_palette(text_palette);
  restore_screen();
}
