// Host folders and entries of the drives, reached only through each drive's
// own folder descriptor: a link swapped in between two calls leads nowhere
// outside it, and a pipe swapped in is never waited on.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos_internal.h"

namespace {

// The part of a host path below the drive's folder ("" for the folder).
bool below_drive_root(uint8_t drive, const std::string& host_path, std::string& relative) {
  const std::string& root = dos_state.drives[drive].host_root;
  if (host_path.compare(0, root.size(), root) != 0) return false;
  relative = host_path.substr(root.size());
  while (!relative.empty() && relative[0] == '/') relative.erase(0, 1);
  // A matching prefix is not enough, the match must end at a folder boundary: with root
  // "/home/al", the path "/home/alma/x" passes the compare but has 'm' where the slash must be. A
  // root of "/" already ends in its slash, so it needs no such check.
  return root == "/" || host_path.size() == root.size() || host_path[root.size()] == '/';
}

bool on_a_drive(uint8_t drive) { return drive < DOS_PROGRAM_DRIVE; }

}  // namespace

// "/a/b" gives "/a" and "/a" gives "/", so an entry directly under the host root still has a
// parent that can be opened. A name without a slash gives an empty string.
std::string dos_host_parent(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : host_path.substr(0, slash);
}

std::string dos_host_leaf(const std::string& host_path) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned.
  return host_path.substr(host_path.rfind('/') + 1);
}

uint16_t dos_drive_ready(uint8_t drive) {
  DosDrive& d = dos_state.drives[drive];
  // A folder that went away and came back needs a new descriptor, so one reopening is tried before
  // the checks below decide.
  if (!d.root.folder.is_open() || !host_folder_present(d.root.folder))
    host_open_folder(d.host_root, d.root.folder);
  if (!d.root.folder.is_open() || !host_folder_present(d.root.folder) ||
      !host_folder_usable(d.root.folder))
    return dos_note_critical(drive, false, CRITICAL_NOT_READY);
  return DOS_OK;
}

// Returns 0 or an errno value that dos_host_error can translate: ENXIO for a drive whose folder is
// not open becomes a "not ready" critical error, while EXDEV for a path outside the drive ends as
// access denied.
int dos_open_host_folder(uint8_t drive, const std::string& host_dir, HostFile& out) {
  if (!on_a_drive(drive)) return host_open_folder(host_dir, out);
  std::string relative;
  if (!below_drive_root(drive, host_dir, relative)) return EXDEV;
  const HostRoot& root = dos_state.drives[drive].root;
  if (!root.folder.is_open()) return ENXIO;
  if (relative.empty()) return host_duplicate(root.folder, out);
  HostFile folder;
  if (int error = host_open_beneath(root, relative, HostAccess::read, folder)) return error;
  HostInfo info;
  if (int error = host_info(folder, info)) return error;
  // The open for reading also succeeds on a plain file, so the kind is checked before the
  // descriptor is handed out.
  if (info.kind != HostKind::folder) return ENOTDIR;
  out = std::move(folder);
  return 0;
}

int dos_open_host_entry(uint8_t drive, const std::string& host_path, HostAccess access,
                        HostFile& out) {
  if (!on_a_drive(drive)) {
    // Z:'s folders are the user's own: a link there is followed.
    HostFile folder;
    if (int error = host_open_folder(dos_host_parent(host_path), folder)) return error;
    return host_open_in(folder, dos_host_leaf(host_path), access, true, out);
  }
  std::string relative;
  if (!below_drive_root(drive, host_path, relative)) return EXDEV;
  const HostRoot& root = dos_state.drives[drive].root;
  if (!root.folder.is_open()) return ENXIO;
  return host_open_beneath(root, relative, access, out);
}

int dos_read_host_names(uint8_t drive, const std::string& host_dir,
                        std::vector<std::string>& names) {
  names.clear();
  HostFile folder;
  if (int error = dos_open_host_folder(drive, host_dir, folder)) return error;
  return host_list(folder, names);
}

// On false the entry is left as it was.
bool dos_stat_entry(uint8_t drive, const std::string& host_path, DosDirEntry& entry) {
  HostFile file;
  HostInfo info;
  if (dos_open_host_entry(drive, host_path, HostAccess::look, file) != 0 ||
      host_info(file, info) != 0)
    return false;
  dos_entry_from_info(info, host_path, entry);
  return true;
}

int dos_list_host_folder(uint8_t drive, const std::string& host_dir,
                         std::vector<DosDirEntry>& out) {
  out.clear();
  HostFile folder;
  if (int error = dos_open_host_folder(drive, host_dir, folder)) return error;
  std::vector<std::string> names;
  if (int error = host_list(folder, names)) return error;
  std::vector<std::string> dos_names;
  // dos_names runs parallel to names: index i in both means the same host entry, so names must not
  // be reordered or thinned out before the loop ends.
  dos_assign_names(host_dir, names, dos_names);
  std::string prefix = host_dir == "/" ? "/" : host_dir + "/";
  for (size_t i = 0; i < names.size(); ++i) {
    DosDirEntry e;
    HostInfo info;
    // On a drive a link shows what it leads to inside the drive, and is left
    // out when it leads out or nowhere.
    bool follow = !on_a_drive(drive);
    // An entry that vanished since the names were read is left out, and the rest of the listing
    // still succeeds.
    if (host_info_in(folder, names[i], follow, info) != 0) continue;
    if (info.kind == HostKind::link) {
      if (!dos_stat_entry(drive, prefix + names[i], e)) continue;
    } else {
      dos_entry_from_info(info, prefix + names[i], e);
    }
    // Set after both branches, because the name in this folder decides, not the name a link leads
    // to.
    if (names[i][0] == '.') e.attributes |= DOS_ATTR_HIDDEN;
    // The extra byte is the closing NUL, which strcmp in the sort below depends on.
    std::memcpy(e.dos_name, dos_names[i].c_str(), dos_names[i].size() + 1);
    out.push_back(e);
  }
  std::sort(out.begin(), out.end(), [](const DosDirEntry& a, const DosDirEntry& b) {
    return std::strcmp(a.dos_name, b.dos_name) < 0;
  });
  return 0;
}
