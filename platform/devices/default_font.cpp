/*
 * Holds the built-in font: 256 glyphs of 14 bytes each.
 */
#include "platform/devices/default_font.h"

const uint8_t DEFAULT_FONT[256][14] = {};
