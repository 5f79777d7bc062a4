/*
 * Saves PNG bytes under a name no file has yet. save_screenshot makes the folder, then goes
 * through the names screenshot_name gives for attempts 1, 2, 3 and so on. Each is looked up,
 * written through a HostReplacement and claimed at the commit; losing it at either point only
 * moves on to the next.
 */
#include "platform/host/screenshot_file.h"

#include <time.h>

#include <cerrno>
#include <cstdio>

#include "platform/host/os/host_replace.h"

namespace {
// New names tried before giving up: a folder that full is not ours to fill.
constexpr int ATTEMPTS = 1000;
constexpr int TM_YEAR_BASE = 1900;
constexpr char DEFAULT_STEM[] = "zmview";

// Cuts at the last dot: "a.b.fli" gives "a.b". A dot in first place cuts nothing, so ".fli" stays
// whole rather than becoming empty.
std::string stem_of(const std::string& film) {
  size_t dot = film.find_last_of('.');
  std::string stem = dot == std::string::npos || dot == 0 ? film : film.substr(0, dot);
  return stem.empty() ? DEFAULT_STEM : stem;
}
}  // namespace

std::string screenshot_name(const std::string& film, const HostLocalTime& at, int attempt) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "-%04d-%02d-%02d-%02d%02d%02d", at.year, at.month, at.day,
                at.hour, at.minute, at.second);
  std::string name = stem_of(film) + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".png";
}

HostLocalTime local_time_now() {
  time_t now = time(nullptr);
  tm local{};
  // tm counts years from 1900 and months from 0, hence the two corrections below.
  localtime_r(&now, &local);
  return HostLocalTime{local.tm_year + TM_YEAR_BASE,
                       local.tm_mon + 1,
                       local.tm_mday,
                       local.tm_hour,
                       local.tm_min,
                       local.tm_sec};
}

int save_screenshot(const std::string& folder_path, const std::string& film,
                    const HostLocalTime& at, const std::vector<uint8_t>& png, std::string& saved) {
  if (int error = host_make_folders(folder_path)) return error;
  HostFile folder;
  if (int error = host_open_folder(folder_path, folder)) return error;
  // Only ENOENT counts as free, so a lookup that fails otherwise also passes to the next name. A
  // second shot within the same second ends in "-2.png".
  for (int attempt = 1; attempt <= ATTEMPTS; ++attempt) {
    std::string name = screenshot_name(film, at, attempt);
    HostInfo existing;
    // Anything at the name, a link included, keeps it.
    if (host_info_in(folder, name, false, existing) != ENOENT) continue;
    HostReplacement file;
    if (int error = file.begin(folder, name, HOST_NEW_FILE_PERMISSIONS)) return error;
    file.write_all(png.data(), png.size());
    // The commit takes the name only while it is still free.
    int error = file.commit();
    if (error == EEXIST) continue;
    if (error != 0) return error;
    saved = name;
    return 0;
  }
  return EEXIST;
}
