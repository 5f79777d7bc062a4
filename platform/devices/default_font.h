#pragma once
#include "platform/host_only.h"
// The platform's own 8 x 14 font: what a mode set puts in the font memory and
// what mode 13h draws text with until a program installs its own table.
#include <cstdint>

extern const uint8_t DEFAULT_FONT[256][14];
