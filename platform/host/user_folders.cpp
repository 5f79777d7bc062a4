/*
 * Works out the folders for the program's settings and its screenshots from environment variables,
 * the user-dirs.dirs file and the home folder. Each lookup falls through to the next source when
 * one gives nothing usable, and an empty string means that no folder was found. The folders are
 * only named here, not created.
 */
#include "platform/host/user_folders.h"

#include <sstream>

#include "platform/host/os/host_environment.h"
#include "platform/host/os/host_files.h"

namespace {
constexpr const char* PROGRAM_FOLDER = "zmview";
// A user-dirs.dirs is a few lines; anything longer is not one.
constexpr size_t USER_DIRS_LIMIT = 64 * 1024;
constexpr char PICTURES_KEY[] = "XDG_PICTURES_DIR=";
constexpr size_t PICTURES_KEY_LENGTH = sizeof PICTURES_KEY - 1;
constexpr char HOME_PREFIX[] = "$HOME";
constexpr size_t HOME_PREFIX_LENGTH = sizeof HOME_PREFIX - 1;

// Absolute $XDG_CONFIG_HOME, else ~/.config; "" with no home.
std::string config_home() {
  std::string xdg = host_environment_value("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg[0] == '/') return xdg;
  std::string home = host_home_folder();
  return home.empty() ? "" : home + "/.config";
}

// The file's text, read without waiting on a pipe or device swapped in.
std::string read_small_file(const std::string& folder_path, const std::string& name) {
  HostFile folder, file;
  if (host_open_folder(folder_path, folder) != 0) return "";
  if (host_open_in(folder, name, HostAccess::read, true, file) != 0) return "";
  std::string text(USER_DIRS_LIMIT, '\0');
  size_t done = 0;
  if (host_read(file, text.data(), text.size(), done) != 0) return "";
  // The buffer starts at the full limit, so it is cut to the bytes really read; otherwise the zero
  // padding would be parsed as text.
  text.resize(done);
  return text;
}
}  // namespace

std::string user_config_folder() {
  std::string home = config_home();
  return home.empty() ? "" : home + "/" + PROGRAM_FOLDER;
}

// Later valid lines replace earlier ones, while malformed lines leave the last good value alone.
// With home "/home/u", the line XDG_PICTURES_DIR="$HOME/Pics" gives "/home/u/Pics".
std::string pictures_folder_in_user_dirs(const std::string& text, const std::string& home) {
  std::istringstream lines(text);
  std::string line, found;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, PICTURES_KEY_LENGTH, PICTURES_KEY) != 0)
      continue;
    std::string value = line.substr(start + PICTURES_KEY_LENGTH);
    // Only "..." values, as the desktop writes them.
    if (value.size() < 2 || value[0] != '"') continue;
    size_t close = value.find('"', 1);
    if (close == std::string::npos) continue;
    value = value.substr(1, close - 1);
    // The prefix must end the value or be followed by a slash, so "$HOMEWORK/x" is not taken for a
    // path under the home folder.
    if (value.compare(0, HOME_PREFIX_LENGTH, HOME_PREFIX) == 0 &&
        (value.size() == HOME_PREFIX_LENGTH || value[HOME_PREFIX_LENGTH] == '/'))
      found = home + value.substr(HOME_PREFIX_LENGTH);
    else if (!value.empty() && value[0] == '/')
      found = value;
  }
  return found;
}

std::string user_screenshot_folder() {
  std::string pictures = host_environment_value("XDG_PICTURES_DIR");
  const std::string home = host_home_folder();
  // The file is read only when the environment gives no absolute path; its result then replaces a
  // relative value, even with an empty string, which leads to the default below.
  if ((pictures.empty() || pictures[0] != '/') && !home.empty())
    pictures = pictures_folder_in_user_dirs(read_small_file(config_home(), "user-dirs.dirs"), home);
  if (pictures.empty() && !home.empty()) pictures = home + "/Pictures";
  return pictures.empty() ? "" : pictures + "/" + PROGRAM_FOLDER;
}
