// Current directories within DOS's limit, and the start folder that would
// pass it: a drive of its own, as SUBST gives one.
#include "platform/dos/dos_internal.h"

namespace {

constexpr const char* DRIVE_OPTION = "--machine=drive=";
// Items of one --machine option are split at commas.
constexpr char MACHINE_ITEM_SEPARATOR = ',';

// The components after "X:\" of a DOS path as dos_name_for_host_path gives it.
std::vector<std::string> directory_parts(const std::string& dos_path) {
  std::vector<std::string> parts;
  const std::string rest = dos_path.substr(3);
  size_t i = 0;
  while (!rest.empty() && i <= rest.size()) {
    size_t j = rest.find('\\', i);
    if (j == std::string::npos) j = rest.size();
    parts.push_back(rest.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// A DOS path of a start folder: drive letter, colon, backslash at least.
bool has_drive_and_root(const std::string& dos_path) {
  return dos_path.size() >= 3 && dos_path[0] >= 'A' && dos_path[0] < 'A' + DOS_PROGRAM_DRIVE;
}

}  // namespace

bool dos_directory_fits(const std::vector<std::string>& parts) {
  size_t length = 0;  // the leading backslash, then a backslash between parts
  for (const std::string& part : parts) length += part.size() + 1;
  return length <= DOS_MAX_CWD + 1;
}

bool dos_start_folder_drive(const std::string& host_dir, DriveMapping& drive) {
  if (host_dir.empty()) return false;
  const std::string dos_path = dos_name_for_host_path(host_dir);
  // A folder no drive reaches stays out of reach: the drives are the user's.
  if (!has_drive_and_root(dos_path) || dos_directory_fits(directory_parts(dos_path))) return false;
  for (uint8_t d = DOS_FIRST_FREE_DRIVE; d < DOS_PROGRAM_DRIVE; ++d) {
    if (!dos_state.drives[d].mapped) {
      drive = DriveMapping{static_cast<char>('A' + d), host_dir};
      return true;
    }
  }
  return false;
}

void dos_add_inherited_drive(uint8_t drive) {
  const std::string& folder = dos_state.drives[drive].host_root;
  // A folder name that holds the list's separators cannot travel; a child
  // started there then gives the folder a drive of its own in turn.
  if (folder.find(MACHINE_ITEM_SEPARATOR) != std::string::npos ||
      folder.find(MACHINE_OPTIONS_SEPARATOR) != std::string::npos)
    return;
  std::string& options = dos_state.machine_options;
  if (!options.empty()) options += MACHINE_OPTIONS_SEPARATOR;
  options += DRIVE_OPTION + std::string(1, static_cast<char>('A' + drive)) + ":" + folder;
}

void dos_enter_start_folder(const std::string& host_dir) {
  dos_state.current_drive = DOS_PROGRAM_DRIVE;
  for (uint8_t d = 0; d < DOS_PROGRAM_DRIVE; ++d) {
    if (dos_state.drives[d].mapped) {
      dos_state.current_drive = d;
      break;
    }
  }
  const std::string dos_path = host_dir.empty() ? std::string() : dos_name_for_host_path(host_dir);
  if (!has_drive_and_root(dos_path)) return;
  const auto drive = static_cast<uint8_t>(dos_path[0] - 'A');
  std::vector<std::string> parts = directory_parts(dos_path);
  // Without a drive of its own, the deepest folder above it that fits.
  while (!dos_directory_fits(parts)) parts.pop_back();
  dos_state.current_drive = drive;
  dos_state.drives[drive].cwd = parts;
}
