/*
 * Reads each named variable at construction and writes it back at destruction; one that was unset
 * is unset again, not left as an empty string.
 */
#include "tests/support/saved_environment.h"

#include <cstdlib>

SavedEnvironment::SavedEnvironment(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved_.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
  }
}

SavedEnvironment::~SavedEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}
