/*
 * Keeps the window's size and full-screen state between runs as key=value lines in a small file in
 * the settings folder. Saving formats the placement and commits it as a replacement file; loading
 * reads a bounded amount and parses it line by line. A load that fails at any step gives no
 * placement, so callers have one case to handle.
 */
#include "platform/host/window_memory.h"

#include <charconv>
#include <sstream>

#include "platform/host/os/host_files.h"
#include "platform/host/os/host_replace.h"
#include "platform/host/window_backend.h"

namespace {
// Far beyond any display, small enough that sizes never overflow.
constexpr int LARGEST_SIDE = 16384;
constexpr size_t FILE_LIMIT = 4096;

// The whole text must be the number: "640" passes, while "", " 640" and "640px" fail.
bool parse_int(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, out);
  return error == std::errc{} && at == end;
}
}  // namespace

std::string format_window_placement(const WindowPlacement& p) {
  return "width=" + std::to_string(p.width) + "\nheight=" + std::to_string(p.height) +
         "\nfull_screen=" + (p.full_screen ? "1" : "0") + "\n";
}

std::optional<WindowPlacement> parse_window_placement(const std::string& text) {
  WindowPlacement p;
  bool width = false, height = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // A carriage return left by CRLF line ends would make parse_int refuse the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    int n = 0;
    if (!parse_int(value, n)) continue;
    // A size out of range is skipped like an unknown key; of several valid lines the last one
    // wins.
    if (key == "width" && n >= WINDOW_MIN_WIDTH && n <= LARGEST_SIDE) {
      p.width = n;
      width = true;
    } else if (key == "height" && n >= WINDOW_MIN_HEIGHT && n <= LARGEST_SIDE) {
      p.height = n;
      height = true;
    } else if (key == "full_screen" && (n == 0 || n == 1)) {
      p.full_screen = n == 1;
    }
  }
  // Both sizes are required, but a missing full_screen line just leaves the default.
  if (!width || !height) return std::nullopt;
  return p;
}

std::optional<WindowPlacement> load_window_placement(const std::string& folder_path) {
  HostFile folder, file;
  if (host_open_folder(folder_path, folder) != 0) return std::nullopt;
  // A link, pipe or device in its place is not our file.
  if (host_open_in(folder, WINDOW_MEMORY_FILE, HostAccess::read, false, file) != 0)
    return std::nullopt;
  // One byte over the limit, so that a file too long shows itself: 4097 bytes read means refuse,
  // 4096 still passes.
  std::string text(FILE_LIMIT + 1, '\0');
  size_t done = 0;
  if (host_read(file, text.data(), text.size(), done) != 0 || done > FILE_LIMIT)
    return std::nullopt;
  text.resize(done);
  return parse_window_placement(text);
}

bool save_window_placement(const std::string& folder_path, const WindowPlacement& placement) {
  if (host_make_folders(folder_path) != 0) return false;
  HostFile folder;
  if (host_open_folder(folder_path, folder) != 0) return false;
  HostReplacement file;
  if (file.begin(folder, WINDOW_MEMORY_FILE, HOST_NEW_FILE_PERMISSIONS) != 0) return false;
  std::string text = format_window_placement(placement);
  file.write_all(text.data(), text.size());
  return file.commit() == 0;
}
