#pragma once
// Small printf-like helpers for building fixed-width texts without the C library's I/O.
// Each writes a NUL-terminated text at out and returns its length (without the NUL).
// Widths below the natural length never cut the text, as with printf.
#include <cstdint>

// "%lu" with a field width: right-aligned with blanks, or left-aligned when left_align.
int format_unsigned(char* out, uint32_t value, int width = 0, bool left_align = false);
// "%d" with a field width.
int format_signed(char* out, int32_t value, int width = 0, bool left_align = false);
// "%-Ns": text followed by blanks up to width.
int format_padded(char* out, const char* text, int width);
// "%Ns": blanks, then text, up to width.
int format_right(char* out, const char* text, int width);
// Appends src at the end of the text in out; returns the new length.
int append_text(char* out, const char* src);
