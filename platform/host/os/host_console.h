#pragma once
#include "platform/host_only.h"
// The host's standard output and error, as DOS handles 1 and 2 reach them.
#include <cstddef>

enum class HostStream { output, error };

void host_console_write(HostStream stream, const void* data, size_t count);
// While a display owns the terminal, text is held so it cannot garble the
// screen; releasing writes what was held, in order.
void host_console_hold();
void host_console_release();

// True when the host's standard output is a terminal (not a file or pipe).
bool host_output_is_terminal();
