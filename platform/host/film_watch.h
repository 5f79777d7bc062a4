#pragma once
#include "platform/host_only.h"
// Which film plays, as the host sees it from outside the program: the last
// ZM file the program opened for reading, while the screen is in the
// graphics mode films play in.
#include <string>

// Starts watching the program's opens (a new boot forgets the last film).
void film_watch_start();
// The film's file name ("" when none plays: text mode, or no film opened).
std::string film_playing();
// A host file name as a title may show it: control characters become '_'.
std::string film_display_name(const std::string& host_path);
