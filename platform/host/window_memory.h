#pragma once
#include "platform/host_only.h"
// The window's size and full-screen state from one run to the next, in a
// small file of its own in the settings folder. Read as untrusted: a value
// out of range, or a file that is not a short plain file, counts as absent.
#include <optional>
#include <string>

struct WindowPlacement {
  int width = 0, height = 0;
  bool full_screen = false;
  bool operator==(const WindowPlacement&) const = default;
};

constexpr char WINDOW_MEMORY_FILE[] = "window.ini";

std::string format_window_placement(const WindowPlacement& placement);
// Nothing when the size is missing or out of range; an unknown line or a
// bad full-screen value is left out.
std::optional<WindowPlacement> parse_window_placement(const std::string& text);

// From `folder`/window.ini.
std::optional<WindowPlacement> load_window_placement(const std::string& folder);
// To `folder`/window.ini, made if missing, replaced whole or not at all.
bool save_window_placement(const std::string& folder, const WindowPlacement& placement);
