#pragma once
// Video BIOS services (INT 10h) that the programs call.
#include <cstdint>

#include "platform/machine/far_ptr.h"

// 00h: mode 3 or 13h; clears video memory and resets the DAC.
void bios_set_video_mode(uint8_t mode);
uint8_t bios_get_video_mode();
// 01h: cursor start and end lines (start bit 5 hides it).
void bios_set_cursor_shape(uint8_t start, uint8_t end);
// 02h / 03h: cursor on page 0, 0-based row and column.
void bios_set_cursor_position(uint8_t row, uint8_t column);
void bios_get_cursor_position(uint8_t& row, uint8_t& column);
// 06h: scrolls the window (rows top-bottom, columns left-right, 0-based,
// inclusive) up by `lines` (0 = blank it), new lines blank in `attribute`.
void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right);
// 08h: character and attribute at the cursor (text mode).
void bios_read_char_attr(uint8_t& character, uint8_t& attribute);
// 0Bh subfunction 0: overscan (border) colour.
void bios_set_overscan(uint8_t colour);
// 10h/10h: one DAC register.
void bios_set_dac_register(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
// 09h: character and attribute at the cursor, `count` times (cursor stays).
// 0Ah: character only in text mode; in mode 13h both draw the glyph of the
// graphics character table in `colour` with the rest of the cell in colour 0.
void bios_write_char_attr(uint8_t character, uint8_t attribute, uint16_t count);
void bios_write_char(uint8_t character, uint8_t colour, uint16_t count);
// 0Eh: teletype output (CR, LF, BS, BEL handled; scrolls at the bottom).
void bios_teletype(uint8_t character, uint8_t colour);
// 11h/00h: user text font, `count` glyphs from `first`, into block `block`.
void bios_load_text_font(FarPtr table, uint16_t count, uint16_t first, uint8_t bytes_per_glyph,
                         uint8_t block);
// 11h/21h: graphics character table; row specifier 2 = 25 rows.
void bios_set_graphics_font(FarPtr table, uint8_t row_specifier, uint8_t bytes_per_glyph);

struct CpuRegs;
// INT 10h by registers (AH = service) for the vector table; the services
// above, plus 0Fh (mode, columns, page).
void bios_video_interrupt(CpuRegs& regs);
