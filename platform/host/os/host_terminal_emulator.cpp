/*
 * Looks for the desktop's own choice first and for the one named by TERMINAL second, and gives up
 * at once without a display. Both go through find_on_path.
 */
#include "platform/host/os/host_terminal_emulator.h"

#include "platform/host/os/host_environment.h"
#include "platform/host/os/host_process.h"

namespace {
constexpr const char* DESKTOP_CHOICE = "x-terminal-emulator";

std::string find_on_path(const std::string& name) {
  if (name.empty()) return "";
  // A name with a slash is a path already and is not searched for.
  if (name.find('/') != std::string::npos)
    return name[0] == '/' && host_is_executable_file(name) ? name : "";
  const std::string path = host_environment_value("PATH");
  size_t start = 0;
  // For "/usr/bin" end is 8, the size, so start becomes 9 and the loop stops after the last
  // folder.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string folder = path.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = (folder == "/" ? "" : folder) + "/" + name;
      if (host_is_executable_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return "";
}

bool on_a_desktop() {
  return !host_environment_value("DISPLAY").empty() ||
         !host_environment_value("WAYLAND_DISPLAY").empty();
}
}  // namespace

std::string host_terminal_emulator() {
  // A terminal emulator needs a display to open on.
  if (!on_a_desktop()) return "";
  std::string found = find_on_path(DESKTOP_CHOICE);
  return found.empty() ? find_on_path(host_environment_value("TERMINAL")) : found;
}
