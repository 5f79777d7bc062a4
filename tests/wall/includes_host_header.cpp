// Reaches into the platform's host side.
#include "platform/host/boot.h"
