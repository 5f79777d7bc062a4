#pragma once
#include "platform/host_only.h"
// A host name or value (a file name, an argument, an environment variable)
// as a message shows it: valid UTF-8 passes, and every control (C0, DEL,
// C1 whether a raw byte or a UTF-8 code) and every byte of broken UTF-8 is
// shown as \xNN, so nothing from outside can act on the user's terminal.
#include <string>
#include <string_view>

std::string host_shown_text(std::string_view raw);
