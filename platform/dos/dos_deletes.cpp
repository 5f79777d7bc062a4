// 41h delete, whose host side waits for the next DOS call: a delete and a
// rename onto the deleted name (how a program puts a new file in the place
// of an old one) become one host rename, so a kill between the two leaves
// the old file, never an empty name.
#include <cerrno>

#include "platform/dos/dos_internal.h"

namespace {

// The host entry at the deleted name is still the file that was deleted.
bool still_there(const DosPendingDelete& d) {
  HostInfo now;
  return host_info_in(d.folder, dos_host_leaf(d.host_path), false, now) == 0 &&
         now.device == d.deleted.device && now.inode == d.deleted.inode &&
         now.changed_ns == d.deleted.changed_ns;
}

// The replacement takes the old file's permission bits, as a file written
// over in place would keep them; a link keeps its own.
void lend_permissions(const HostFile& folder, const std::string& name, uint32_t permissions) {
  HostFile file;
  HostInfo info;
  if (host_open_in(folder, name, HostAccess::read, false, file) == 0 &&
      host_info(file, info) == 0 && info.kind == HostKind::file)
    host_set_permissions(file, permissions);
}

}  // namespace

uint16_t dos_delete(const char* path) {
  dos_enter();
  return dos_with_critical([&]() -> uint16_t {
    DosPath parsed;
    std::string host_dir;
    DosDirEntry entry;
    uint16_t r = dos_resolve_entry(path, parsed, host_dir, entry);
    if (r != DOS_OK) return r;
    if ((entry.attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_SYSTEM)) || dos_entry_unwritable(entry))
      return DOS_ERROR_ACCESS_DENIED;
    DosPendingDelete d;
    const std::string name = dos_host_leaf(entry.host_path);
    int error = dos_open_host_folder(parsed.drive, dos_host_parent(entry.host_path), d.folder);
    if (error == 0) error = host_info_in(d.folder, name, false, d.deleted);
    // What the removal would meet is answered now, as DOS answers it.
    if (error == 0) error = host_removable_in(d.folder, name);
    if (error != 0) return dos_host_error(error, parsed.drive, true, DOS_ERROR_FILE_NOT_FOUND);
    d.pending = true;
    d.drive = parsed.drive;
    d.host_dir = host_dir;
    d.dos_name = entry.dos_name;
    d.host_path = entry.host_path;
    dos_state.pending_delete = std::move(d);
    return DOS_OK;
  });
}

void dos_settle_pending_delete() {
  DosPendingDelete d = std::move(dos_state.pending_delete);
  dos_state.pending_delete = DosPendingDelete();
  if (d.pending && still_there(d)) host_remove_in(d.folder, dos_host_leaf(d.host_path));
}

void dos_program_ended() { dos_settle_pending_delete(); }

bool dos_rename_onto_deleted(uint8_t source_drive, const DosDirEntry& source, uint8_t target_drive,
                             const std::string& target_dir, const std::string& target_name,
                             DosPendingDelete& deleted, uint16_t& result) {
  if (!deleted.pending || deleted.drive != target_drive || deleted.host_dir != target_dir ||
      deleted.dos_name != target_name)
    return false;
  const std::string name = dos_host_leaf(deleted.host_path);
  // Someone else's file took the name meanwhile: it stays.
  HostInfo now;
  int look = host_info_in(deleted.folder, name, false, now);
  if (look == 0 && !still_there(deleted)) {
    deleted = DosPendingDelete();
    result = DOS_ERROR_ACCESS_DENIED;
    return true;
  }
  HostFile from_folder;
  int error = dos_open_host_folder(source_drive, dos_host_parent(source.host_path), from_folder);
  const std::string from_name = dos_host_leaf(source.host_path);
  if (error == 0) {
    lend_permissions(from_folder, from_name, deleted.deleted.permissions);
    error = host_rename_in(from_folder, from_name, deleted.folder, name, look == 0);
  }
  if (error != 0) {
    // The rename failed: the delete is undone rather than done, so the old
    // file is not lost to a replacement that never came.
    deleted = DosPendingDelete();
    result = error == EEXIST ? DOS_ERROR_ACCESS_DENIED
                             : dos_host_error(error, source_drive, true, DOS_ERROR_FILE_NOT_FOUND);
    return true;
  }
  // The new name lasts a crash only once the folder is on the disk too.
  host_sync(deleted.folder);
  deleted = DosPendingDelete();
  result = DOS_OK;
  return true;
}
