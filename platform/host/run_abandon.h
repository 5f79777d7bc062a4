#pragma once
#include "platform/host_only.h"
// The way out when the screen itself is gone (the window's display lost):
// nothing more can be shown or asked, and the libraries that showed it must
// not be called again, not even to close it.

// Finishes what is being recorded and puts it in place, says `reason` on
// one line of standard error and ends the process with status 1, running
// no destructor or exit handler (they would talk to the lost display).
[[noreturn]] void host_abandon_run(const char* reason);
