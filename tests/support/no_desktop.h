#pragma once
// For the length of a test, no desktop: without a display nor a named
// terminal emulator, a shell asked for without a terminal is not started,
// whatever session runs the tests.
#include <cstdlib>
#include <optional>
#include <string>

class NoDesktop {
 public:
  NoDesktop() {
    for (Saved& s : saved_) {
      const char* value = std::getenv(s.name);
      if (value != nullptr) s.value = value;
      unsetenv(s.name);
    }
  }
  ~NoDesktop() {
    for (const Saved& s : saved_)
      if (s.value) setenv(s.name, s.value->c_str(), 1);
  }
  NoDesktop(const NoDesktop&) = delete;
  NoDesktop& operator=(const NoDesktop&) = delete;

 private:
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  Saved saved_[3] = {{"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}, {"TERMINAL", {}}};
};
