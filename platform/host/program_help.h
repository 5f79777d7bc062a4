#pragma once
#include "platform/host_only.h"
// The --help text of a program that runs on the virtual PC: its usage, the
// host options that mean something to it (a converter shows only text and
// makes no sound, so the picture, sound and sound card options are left
// out of its help, though it takes them from a viewer that starts it), then
// what its own arguments are and its exit statuses.
#include "platform/host/entry.h"

void print_program_help(const ProgramInfo& info);
