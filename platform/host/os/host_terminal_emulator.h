#pragma once
#include "platform/host_only.h"
// The desktop's terminal emulator, for a shell asked for by a program that
// has no terminal of its own (started from the desktop).
#include <string>

// x-terminal-emulator, else $TERMINAL, as a host path; "" when neither is
// there or there is no display (DISPLAY, WAYLAND_DISPLAY) to open on. Only absolute folders of PATH
// are searched: a relative one would be wherever the program happens to stand. $TERMINAL is one
// program's name or path, never a command line.
std::string host_terminal_emulator();
