// Reaches into a device's inner state.
#include "platform/devices/vga.h"
