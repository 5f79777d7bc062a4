/*
 * Reads the process environment and finds the user's home folder, from HOME first and then from
 * the password database.
 */
#include "platform/host/os/host_environment.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

std::vector<std::string> host_environment_entries() {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

std::string host_environment_value(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

std::string host_home_folder() {
  std::string home = host_environment_value("HOME");
  if (!home.empty() && home[0] == '/') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it sets no limit, hence the fixed size to fall back on.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives result 0 with `found` null, so both are tested. The strings in
  // `entry` point into `buffer`.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/')
    return "";
  // An account without one names a folder that is not there (/nonexistent).
  struct stat there {};
  if (stat(found->pw_dir, &there) != 0 || !S_ISDIR(there.st_mode)) return "";
  return found->pw_dir;
}
