#pragma once
#include "platform/host_only.h"
// Installing the extended memory driver at boot.
#include <cstdint>

// Frees every block and, when `present`, answers the multiplex interrupt
// with a driver of `kb` kilobytes (at most XMS_MAX_KB); else no driver.
void xms_boot(bool present, uint32_t kb);
