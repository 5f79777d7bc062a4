#pragma once
#include "platform/host_only.h"
// Script observations of the screen. Each returns false (with nothing
// written) when the file cannot be created.
#include <string>

// The 25 text rows as UTF-8 through code page 437, one line each.
bool dump_text(const std::string& host_path);
// 25 rows of 80 two-digit hex attributes, separated by blanks.
bool dump_attr(const std::string& host_path);
// What the display shows: 640 x 350 in text mode, 320 x 200 in mode 13h.
bool dump_png(const std::string& host_path);
// 256 lines "r g b" of 6-bit DAC values.
bool dump_dac(const std::string& host_path);
