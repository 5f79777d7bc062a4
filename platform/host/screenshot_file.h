#pragma once
#include "platform/host_only.h"
// Screenshots saved as new files in a folder of the user's: named by the
// film and the time, never over a file already there, and never seen half
// written (a temporary name until complete).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/os/host_files.h"

// "FILM-YYYY-MM-DD-HHMMSS.png", with "-N" before ".png" from the second
// try on; `film` without its extension ("zmview" when none plays).
std::string screenshot_name(const std::string& film, const HostLocalTime& at, int attempt);
// Writes `png` into `folder` (made if missing) under the first free name;
// 0 and the name in `saved`, or the errno of the failure.
int save_screenshot(const std::string& folder, const std::string& film, const HostLocalTime& at,
                    const std::vector<uint8_t>& png, std::string& saved);
// The host's local time now.
HostLocalTime local_time_now();
