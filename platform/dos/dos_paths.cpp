// DOS paths over host folders: parsing, resolving, drives, current directories.
#include <algorithm>
#include <cstring>

#include "platform/dos/dos_internal.h"
#include "platform/host/os/host_process.h"

namespace {

// Ties a host executable in the program folder to the fixed DOS name it has on the program drive.
// The listing reads the table one way and dos_program_host_name the other, so a new program needs
// only a row here.
struct ProgramFile {
  const char* host_name;
  const char* dos_name;
};
constexpr ProgramFile PROGRAM_FILES[] = {
    {"zmview", "ZMVIEW.EXE"}, {"zm-conv", "ZM-CONV.EXE"}, {"zmconv12", "ZMCONV12.EXE"}};

// Plain ASCII is enough here, since this serves drive letters; names go through dos_upper by way
// of dos_component.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares from the first dot and in upper case only: "A.CFG" passes, "a.cfg" and "A.B.CFG" do
// not. Callers must hand in a finished DOS name.
bool has_cfg_extension(const char* dos_name) {
  const char* dot = std::strchr(dos_name, '.');
  return dot != nullptr && std::strcmp(dot, ".CFG") == 0;
}

// Splits a host path by its text alone, without following links. "/a/./b//../c" gives a and c: the
// ".." removes b, and empty pieces and "." are dropped. A ".." with nothing before it is ignored,
// so the result cannot climb above the root.
std::vector<std::string> host_components(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string piece = path.substr(i, j - i);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    i = j + 1;
  }
  return parts;
}

// Undoes host_components, giving one spelling per path with no trailing slash. No parts at all
// means the root, "/".
std::string host_join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

std::string host_absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string current = host_current_folder();
  return current.empty() ? path : current + "/" + path;
}

// Host name behind a DOS name in a host folder. 0, or errno of the listing.
int lookup_host_name(uint8_t drive, const std::string& host_dir, const std::string& dos_name,
                     std::string& host_name, bool& found) {
  found = false;
  std::vector<std::string> names;
  if (int error = dos_read_host_names(drive, host_dir, names)) return error;
  std::vector<std::string> dos_names;
  // The whole folder is named even for one lookup, because an alias depends on its neighbours and
  // on aliases given before. The call sorts `names` and fills `dos_names` in the same order, so
  // one index serves both.
  dos_assign_names(host_dir, names, dos_names);
  for (size_t i = 0; i < names.size(); ++i) {
    if (dos_names[i] == dos_name) {
      host_name = names[i];
      found = true;
      break;
    }
  }
  return 0;
}

std::string in_folder(const std::string& host_dir, const std::string& name) {
  return host_dir == "/" ? "/" + name : host_dir + "/" + name;
}

// Lets callers tell a drive whose root cannot be read, reported as not ready, from a failing
// folder inside it. The text comparison works because dos_resolve_folder starts from host_root
// itself.
bool is_drive_root(uint8_t drive, const std::string& host_dir) {
  return drive < DOS_PROGRAM_DRIVE && host_dir == dos_state.drives[drive].host_root;
}

// The program drive is no single host folder: its listing joins the known executables in
// program_dir with the .CFG files in config_dir. An unset folder, a missing program or a failed
// config listing just leaves its entries out.
std::vector<DosDirEntry> program_drive_listing() {
  std::vector<DosDirEntry> out;
  if (!dos_state.program_dir.empty()) {
    for (const ProgramFile& p : PROGRAM_FILES) {
      DosDirEntry e;
      std::string host = in_folder(dos_state.program_dir, p.host_name);
      if (!dos_stat_entry(DOS_PROGRAM_DRIVE, host, e) || (e.attributes & DOS_ATTR_ARCHIVE) == 0)
        continue;
      if (!host_is_executable_file(host)) continue;
      // Programs are shown read-only, whatever the host permissions; the config files below keep
      // the attributes they were listed with.
      e.attributes = DOS_ATTR_ARCHIVE | DOS_ATTR_READ_ONLY;
      std::strcpy(e.dos_name, p.dos_name);
      out.push_back(e);
    }
  }
  std::vector<DosDirEntry> config;
  if (!dos_state.config_dir.empty() &&
      dos_list_host_folder(DOS_PROGRAM_DRIVE, dos_state.config_dir, config) == 0) {
    for (const DosDirEntry& e : config)
      if ((e.attributes & DOS_ATTR_DIRECTORY) == 0 && has_cfg_extension(e.dos_name))
        out.push_back(e);
  }
  return out;
}

}  // namespace

const char* dos_program_host_name(const std::string& dos_name) {
  for (const ProgramFile& p : PROGRAM_FILES)
    if (dos_name == p.dos_name) return p.host_name;
  return nullptr;
}

bool dos_drive_exists(uint8_t drive) {
  if (drive == DOS_PROGRAM_DRIVE) return true;
  return drive < DOS_DRIVE_COUNT && dos_state.drives[drive].mapped;
}

// Turns DOS text into a drive and upper-cased parts without looking at the host's folders. With
// the current folder at GAMES, "..\docs\a.txt" gives DOCS and A.TXT. With `pattern` set, the last
// piece goes raw to `last_raw`, which must then not be null, and `out.parts` names only the folder
// to search. On an error `out` may be partly filled.
uint16_t dos_parse_path(const char* path, bool pattern, DosPath& out, std::string* last_raw) {
  if (path == nullptr) return DOS_ERROR_PATH_NOT_FOUND;
  std::string p(path);
  uint8_t drive = dos_state.current_drive;
  size_t i = 0;
  if (p.size() >= 2 && p[1] == ':') {
    char letter = upper(p[0]);
    if (letter < 'A' || letter > 'Z') return DOS_ERROR_PATH_NOT_FOUND;
    drive = static_cast<uint8_t>(letter - 'A');
    i = 2;
  }
  if (!dos_drive_exists(drive)) return DOS_ERROR_PATH_NOT_FOUND;
  out.drive = drive;
  bool absolute = i < p.size() && (p[i] == '\\' || p[i] == '/');
  // A relative path starts from the named drive's own current folder, so "D:X" depends on where D
  // stands, not on the current drive.
  out.parts = absolute ? std::vector<std::string>() : dos_state.drives[drive].cwd;
  std::vector<std::string> pieces;
  // The <= keeps the empty piece after a final separator, so in pattern mode "DIR\" yields folder
  // DIR and an empty pattern instead of taking DIR as the pattern.
  while (i <= p.size()) {
    size_t j = p.find_first_of("\\/", i);
    if (j == std::string::npos) j = p.size();
    pieces.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  if (last_raw) last_raw->clear();
  for (size_t k = 0; k < pieces.size(); ++k) {
    const std::string& piece = pieces[k];
    bool last = k + 1 == pieces.size();
    if (last && pattern) {
      for (char c : piece)
        if (!dos_valid_name_char(c) && c != '*' && c != '?' && c != '.')
          return DOS_ERROR_FILE_NOT_FOUND;
      *last_raw = piece;
      break;
    }
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!out.parts.empty()) out.parts.pop_back();
      continue;
    }
    std::string component;
    if (!dos_component(piece, component))
      return last ? DOS_ERROR_FILE_NOT_FOUND : DOS_ERROR_PATH_NOT_FOUND;
    out.parts.push_back(component);
  }
  return DOS_OK;
}

// Walks the first `count` parts down from the drive's root, translating each DOS name to its host
// name before stepping in. Callers pass one less than the number of parts to reach the parent of
// an entry. The program drive has only a root, for which `host_dir` comes back empty.
uint16_t dos_resolve_folder(uint8_t drive, const std::vector<std::string>& parts, size_t count,
                            std::string& host_dir) {
  if (drive == DOS_PROGRAM_DRIVE) {
    host_dir.clear();
    return count == 0 ? DOS_OK : DOS_ERROR_PATH_NOT_FOUND;
  }
  if (uint16_t r = dos_drive_ready(drive); r != DOS_OK) return r;
  std::string dir = dos_state.drives[drive].host_root;
  for (size_t k = 0; k < count; ++k) {
    std::string host_name;
    bool found = false;
    int error = lookup_host_name(drive, dir, parts[k], host_name, found);
    if (error != 0) return dos_host_error(error, drive, false, DOS_ERROR_PATH_NOT_FOUND);
    if (!found) return DOS_ERROR_PATH_NOT_FOUND;
    std::string next = in_folder(dir, host_name);
    // A name that matches must also be a folder; a file in the middle of a path gives path not
    // found.
    DosDirEntry e;
    if (!dos_stat_entry(drive, next, e) || (e.attributes & DOS_ATTR_DIRECTORY) == 0)
      return DOS_ERROR_PATH_NOT_FOUND;
    dir = next;
  }
  host_dir = dir;
  return DOS_OK;
}

uint16_t dos_list_folder(uint8_t drive, const std::string& host_dir,
                         std::vector<DosDirEntry>& out) {
  if (drive == DOS_PROGRAM_DRIVE) {
    out = program_drive_listing();
    return DOS_OK;
  }
  int error = dos_list_host_folder(drive, host_dir, out);
  if (error == 0) return DOS_OK;
  if (is_drive_root(drive, host_dir)) return dos_note_critical(drive, false, CRITICAL_NOT_READY);
  return dos_host_error(error, drive, false, DOS_ERROR_PATH_NOT_FOUND);
}

// Looks up one finished DOS name, compared exactly, so `name` must already be upper-cased and cut
// to 8.3 as dos_component does.
uint16_t dos_find_in_folder(uint8_t drive, const std::string& host_dir, const std::string& name,
                            DosDirEntry& entry) {
  if (drive == DOS_PROGRAM_DRIVE) {
    for (const DosDirEntry& e : program_drive_listing()) {
      if (name == e.dos_name) {
        entry = e;
        return DOS_OK;
      }
    }
    return DOS_ERROR_FILE_NOT_FOUND;
  }
  std::string host_name;
  bool found = false;
  int error = lookup_host_name(drive, host_dir, name, host_name, found);
  if (error != 0) {
    if (is_drive_root(drive, host_dir)) return dos_note_critical(drive, false, CRITICAL_NOT_READY);
    return dos_host_error(error, drive, false, DOS_ERROR_PATH_NOT_FOUND);
  }
  std::string host_path = in_folder(host_dir, host_name);
  if (!found || !dos_stat_entry(drive, host_path, entry)) return DOS_ERROR_FILE_NOT_FOUND;
  // Host names with a leading dot are hidden by host custom, so DOS sees them with the hidden
  // attribute.
  if (host_name[0] == '.') entry.attributes |= DOS_ATTR_HIDDEN;
  std::strcpy(entry.dos_name, name.c_str());
  return DOS_OK;
}

// Parses, resolves the parent folder, then finds the last part in it. When only that last step
// fails, `parsed` and `host_dir` are already filled and still describe where the entry would be.
uint16_t dos_resolve_entry(const char* path, DosPath& parsed, std::string& host_dir,
                           DosDirEntry& entry) {
  uint16_t r = dos_parse_path(path, false, parsed, nullptr);
  if (r != DOS_OK) return r;
  if (parsed.parts.empty()) return DOS_ERROR_FILE_NOT_FOUND;  // the root has no entry
  r = dos_resolve_folder(parsed.drive, parsed.parts, parsed.parts.size() - 1, host_dir);
  if (r != DOS_OK) return r;
  return dos_find_in_folder(parsed.drive, host_dir, parsed.parts.back(), entry);
}

std::string dos_new_host_path(uint8_t drive, const std::string& host_dir, const std::string& name) {
  if (drive == DOS_PROGRAM_DRIVE) {
    if (dos_state.config_dir.empty() || !has_cfg_extension(name.c_str())) return std::string();
    return in_folder(dos_state.config_dir, name);
  }
  return in_folder(host_dir, dos_to_host_name(name));
}

// A drive that does not exist leaves the current one unchanged; the return value is the drive
// count either way.
uint8_t dos_select_disk(uint8_t drive) {
  dos_enter();
  if (drive < DOS_DRIVE_COUNT && dos_drive_exists(drive)) dos_state.current_drive = drive;
  return DOS_DRIVE_COUNT;
}

uint8_t dos_get_disk() {
  dos_enter();
  return dos_state.current_drive;
}

uint16_t dos_chdir(const char* path) {
  dos_enter();
  if (path == nullptr || path[0] == '\0') return DOS_ERROR_PATH_NOT_FOUND;
  return dos_with_critical([&]() -> uint16_t {
    DosPath parsed;
    uint16_t r = dos_parse_path(path, false, parsed, nullptr);
    if (r != DOS_OK) return DOS_ERROR_PATH_NOT_FOUND;
    std::string host_dir;
    r = dos_resolve_folder(parsed.drive, parsed.parts, parsed.parts.size(), host_dir);
    // A critical error must reach dos_with_critical unchanged; other failures all become path not
    // found.
    if (r != DOS_OK) return r == DOS_CRITICAL ? r : DOS_ERROR_PATH_NOT_FOUND;
    if (!dos_directory_fits(parsed.parts)) return DOS_ERROR_PATH_NOT_FOUND;
    // Stored only after every check, so a failed call keeps the old folder. It belongs to the
    // drive in the path: "D:\X" moves D without making it current.
    dos_state.drives[parsed.drive].cwd = parsed.parts;
    return DOS_OK;
  });
}

// Here 0 means the current drive and 1 means A, unlike the zero-based numbers used elsewhere. The
// text has no drive or leading backslash, so the root gives an empty string. `buffer` needs room
// for DOS_MAX_CWD characters and the terminator.
uint16_t dos_getcwd(uint8_t drive, char* buffer) {
  dos_enter();
  uint8_t d = drive == 0 ? dos_state.current_drive : static_cast<uint8_t>(drive - 1);
  if (!dos_drive_exists(d)) return DOS_ERROR_INVALID_DRIVE;
  std::string text;
  for (const std::string& part : dos_state.drives[d].cwd) {
    if (!text.empty()) text += '\\';
    text += part;
  }
  text.resize(std::min(text.size(), DOS_MAX_CWD));
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return DOS_OK;
}

// Picks the mapped drive whose root is the longest prefix of the path, then translates the rest
// name by name. With C on "/" and D on "/home/u", "/home/u/x" matches D with two parts against
// none and becomes D:\X. Both the path as written and its real path are tried against both forms
// of each root, so links on either side still match. Empty when no drive holds it.
std::string dos_name_for_host_path(const std::string& host_path) {
  std::vector<std::string> target = host_components(host_absolute(host_path));
  std::vector<std::string> real_target;
  std::string real = host_real_path(host_absolute(host_path));
  if (!real.empty()) real_target = host_components(real);
  int best = -1;
  size_t best_length = 0;
  const std::vector<std::string>* best_path = nullptr;
  for (int d = 0; d < DOS_PROGRAM_DRIVE; ++d) {
    const DosDrive& drive = dos_state.drives[d];
    if (!drive.mapped) continue;
    for (const std::string* root : {&drive.host_root, &drive.real_root}) {
      std::vector<std::string> root_parts = host_components(*root);
      for (const std::vector<std::string>* path : {&target, &real_target}) {
        if (path->size() < root_parts.size() ||
            !std::equal(root_parts.begin(), root_parts.end(), path->begin()))
          continue;
        // Only a longer root replaces the best one, so on a tie the lower drive letter wins, and
        // the path as written wins over the real path.
        if (best < 0 || root_parts.size() > best_length) {
          best = d;
          best_length = root_parts.size();
          best_path = path;
        }
      }
    }
  }
  if (best < 0) return std::string();
  std::string out = std::string(1, static_cast<char>('A' + best)) + ":\\";
  // The walk starts at host_root even when real_root matched, so aliases are looked up under the
  // same folder key that dos_resolve_folder uses.
  std::string dir = dos_state.drives[best].host_root;
  for (size_t k = best_length; k < best_path->size(); ++k) {
    const std::string& name = (*best_path)[k];
    std::vector<std::string> names, dos_names;
    std::string dos_name;
    if (dos_read_host_names(static_cast<uint8_t>(best), dir, names) == 0) {
      dos_assign_names(dir, names, dos_names);
      for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) dos_name = dos_names[i];
    }
    // A name that does not exist yet is shown as itself when it can be.
    if (dos_name.empty() && !(k + 1 == best_path->size() && dos_fits_83(name, dos_name)))
      return std::string();
    if (k > best_length) out += '\\';
    out += dos_name;
    dir = in_folder(dir, name);
  }
  return out;
}

// The way back from a DOS path to the host. A drive's root has no directory entry, so it is
// answered apart from the rest; any failure gives an empty string.
std::string host_path_for_dos_name(const char* dos_path) {
  DosPath parsed;
  if (dos_parse_path(dos_path, false, parsed, nullptr) != DOS_OK) return std::string();
  std::string host_dir;
  if (parsed.parts.empty()) {
    if (parsed.drive == DOS_PROGRAM_DRIVE) return dos_state.program_dir;
    if (dos_resolve_folder(parsed.drive, parsed.parts, 0, host_dir) != DOS_OK) return std::string();
    return host_dir;
  }
  if (dos_resolve_folder(parsed.drive, parsed.parts, parsed.parts.size() - 1, host_dir) != DOS_OK)
    return std::string();
  DosDirEntry entry;
  if (dos_find_in_folder(parsed.drive, host_dir, parsed.parts.back(), entry) != DOS_OK)
    return std::string();
  return entry.host_path;
}

// Rebuilds the drive table from nothing, so earlier mappings and current folders are lost. If a
// letter is mapped twice, the later one replaces the earlier, and the start folder's own drive is
// mapped after the configured ones.
void dos_map_drives(const DosConfig& config) {
  for (DosDrive& d : dos_state.drives) d = DosDrive();
  auto map = [](char letter, const std::string& host) {
    char l = upper(letter);
    // Z is refused along with non-letters, so a configured mapping can only use A to Y.
    if (l < 'A' || l >= 'Z') return;
    DosDrive& d = dos_state.drives[l - 'A'];
    d.mapped = true;
    // Stored in one normal form, absolute and without a trailing slash, because later code
    // compares roots as text and appends names to them.
    d.host_root = host_join(host_components(host_absolute(host)));
    std::string real = host_real_path(d.host_root);
    d.real_root = real.empty() ? d.host_root : real;
    d.cwd.clear();
    // Opened once here; a folder not there yet is opened when first used.
    d.root = HostRoot();
    host_open_folder(d.host_root, d.root.folder);
    d.root.names = {d.host_root, d.real_root};
  };
  for (const DriveMapping& m : config.drives) map(m.letter, m.host_path);
  if (config.drives.empty()) map('C', "/");
  DriveMapping own;
  if (dos_start_folder_drive(config.current_host_dir, own)) {
    map(own.letter, own.host_path);
    dos_add_inherited_drive(static_cast<uint8_t>(own.letter - 'A'));
  }
  // Comes last because it needs the finished drives, and each mapping above clears its drive's
  // current folder.
  dos_enter_start_folder(config.current_host_dir);
}
