#pragma once
#include "platform/host_only.h"
// Standard input, output and error closed by whoever started us: the first
// files we open would take their numbers and get what is meant for them
// (lines printed into a recording). They are opened on /dev/null instead.

// Call first thing, before anything opens a file.
void host_open_closed_standard_streams();
