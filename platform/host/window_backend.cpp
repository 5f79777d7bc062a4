#include "platform/host/backend.h"

std::unique_ptr<DisplayBackend> make_window_backend(const char*, std::string* error) {
  if (error != nullptr) *error = "the window display is not available yet";
  return nullptr;
}

bool window_display_available() { return false; }
