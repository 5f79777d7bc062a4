#include "platform/host/os/host_environment.h"

#include <stdlib.h>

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
