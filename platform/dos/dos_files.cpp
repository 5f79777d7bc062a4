// File handles and the file services (3Ch-42h, 56h).
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/codepage/cp437.h"
#include "platform/dos/dos_internal.h"
#include "platform/host/os/host_console.h"
#include "platform/machine/memory.h"

namespace {

// Serves the DOS file calls over host files, with the table dos_state.handles as the state they
// share. Create and open fill a free slot, and the later calls find that slot again by its number.
// Opening, creating, renaming and the transfers on files run inside dos_with_critical, so an
// attempt may be run again from its start. A created file is written through a HostReplacement and
// takes its name only when dos_close commits it. Rename must take the waiting delete out of the
// shared state before dos_enter, which would otherwise carry it out.
constexpr uint32_t MAX_TRANSFER = 0xFFFF;
constexpr uint16_t DOS_STDOUT = 1;
constexpr uint16_t DOS_STDERR = 2;
constexpr uint32_t NEW_FILE_PERMISSIONS = 0666;
constexpr uint32_t NEW_READ_ONLY_PERMISSIONS = 0444;

// Gives null for the standard devices 0-4 as well as for closed or out-of-range handles. The write
// calls rely on this: they test for standard output only once this lookup has given null.
DosHandle* handle_of(uint16_t handle) {
  if (handle < DOS_FIRST_HANDLE || handle >= DOS_HANDLE_COUNT) return nullptr;
  DosHandle& h = dos_state.handles[handle];
  return h.file.is_open() ? &h : nullptr;
}

// A slot counts as free when its file is not open, so there is no separate in-use flag to keep in
// step.
int free_handle() {
  for (int h = DOS_FIRST_HANDLE; h < DOS_HANDLE_COUNT; ++h)
    if (!dos_state.handles[h].file.is_open()) return h;
  return -1;
}

// The caller must have checked free_handle() first: the index is used here without a test for -1.
// Assigning a fresh DosHandle clears what the slot's last user left, so a replacement has to be
// attached after this call.
uint16_t take_handle(HostFile file, uint8_t mode, uint8_t drive, uint16_t& handle) {
  int h = free_handle();
  DosHandle& slot = dos_state.handles[h];
  slot = DosHandle();
  slot.file = std::move(file);
  slot.mode = mode;
  slot.drive = drive;
  handle = static_cast<uint16_t>(h);
  return DOS_OK;
}

// Reads up to `count` bytes; a failure after some bytes arrived is left for
// the next read to report.
uint16_t read_from(DosHandle& h, uint8_t* out, uint32_t count, uint16_t& done) {
  done = 0;
  // The low two bits of the mode hold the access kind; a handle opened only for writing is refused
  // before the host is asked.
  if ((h.mode & 3) == DOS_OPEN_WRITE) return DOS_ERROR_ACCESS_DENIED;
  uint32_t total = 0;
  while (total < count) {
    size_t n = 0;
    if (int error = host_read(h.file, out + total, count - total, n)) {
      if (total > 0) break;
      return dos_host_error(error, h.drive, false, DOS_ERROR_ACCESS_DENIED);
    }
    // Zero bytes without an error is the end of the file. The call still succeeds, and a `done`
    // smaller than `count` is how the program learns of it.
    if (n == 0) break;
    total += static_cast<uint32_t>(n);
  }
  done = static_cast<uint16_t>(total);
  return DOS_OK;
}

// A full disk is no error for DOS: the count written comes back short. A
// file being created is then not put in place at close.
uint16_t write_to(DosHandle& h, const uint8_t* data, uint32_t count, uint16_t& done) {
  done = 0;
  if ((h.mode & 3) == DOS_OPEN_READ) return DOS_ERROR_ACCESS_DENIED;
  // The replacement is told of each failure, even one the program sees only as a short count,
  // because dos_close decides by it whether the new file takes its name.
  auto failed = [&h](int error) {
    if (h.replacement) h.replacement->note_failure(error);
  };
  if (count == 0) {
    // A write of nothing sets the file's length to the current position.
    uint64_t position = 0;
    // For example, a seek to 100 followed by a write of 0 bytes cuts a 500-byte file to 100.
    int error = host_position(h.file, position);
    if (error == 0) error = host_truncate(h.file, position);
    if (error != 0) {
      failed(error);
      return dos_host_error(error, h.drive, true, DOS_ERROR_ACCESS_DENIED);
    }
    return DOS_OK;
  }
  uint32_t total = 0;
  while (total < count) {
    size_t n = 0;
    int error = host_write(h.file, data + total, count - total, n);
    // A host write that takes nothing and reports nothing would keep this loop going for good, so
    // it counts as a full disk.
    if (error == 0 && n == 0) error = ENOSPC;
    if (error != 0) {
      failed(error);
      // With 1000 bytes asked and 600 written before the disk fills, the loop ends and `done` is
      // 600 with DOS_OK. An error is answered only while nothing has been written, so a retry
      // after INT 24h does not write the same bytes twice.
      if (error == ENOSPC || error == EFBIG || total > 0) break;
      return dos_host_error(error, h.drive, true, DOS_ERROR_ACCESS_DENIED);
    }
    total += static_cast<uint32_t>(n);
  }
  done = static_cast<uint16_t>(total);
  return DOS_OK;
}

// Handles 1 and 2 are the host's standard output and error.
bool is_standard_output(uint16_t handle) { return handle == DOS_STDOUT || handle == DOS_STDERR; }

// A DOS program's text is code page 437; the host's streams take UTF-8, so
// no byte of a name (0x9B is a terminal's CSI) reaches a terminal raw. Line
// ends and tabs stay what they are.
std::string host_text_of(const uint8_t* data, uint32_t count) {
  std::string text;
  text.reserve(count);
  char utf8[4];
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t b = data[i];
    // Printable ASCII is the same in both encodings and passes as it is. 0x7F and the other
    // control bytes, escape among them, go through the conversion with the bytes above ASCII.
    if (b == '\n' || b == '\r' || b == '\t' || (b >= 0x20 && b < 0x7F)) {
      text += static_cast<char>(b);
    } else {
      text.append(utf8, static_cast<size_t>(cp437_to_utf8(b, utf8)));
    }
  }
  return text;
}

uint16_t write_standard(uint16_t handle, const uint8_t* data, uint32_t count, uint16_t& done) {
  std::string text = host_text_of(data, count);
  host_console_write(handle == DOS_STDOUT ? HostStream::output : HostStream::error, text.data(),
                     text.size());
  // The count is in the program's own bytes, not in the UTF-8 bytes sent, which can be more; a
  // larger number than was asked for would make no sense to the caller.
  done = static_cast<uint16_t>(count);
  return DOS_OK;
}

// Cuts a transfer at the end of the machine's memory: a buffer starting 100 bytes below it gets at
// most 100 bytes, whatever `count` asks.
uint32_t fit_in_memory(FarPtr p, uint16_t count) {
  return std::min<uint32_t>(count, MEMORY_SIZE - linear_address(p));
}

// The new host name follows the old one's case, so film.zm becomes film.bak.
std::string host_case_like(const std::string& old_host_path, const std::string& dos_name) {
  // Without a slash rfind gives npos, and adding 1 wraps it to 0, so the whole string is taken.
  // renamed_host_name uses this when it passes a bare extension.
  std::string old_name = old_host_path.substr(old_host_path.rfind('/') + 1);
  bool has_lower =
      std::any_of(old_name.begin(), old_name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  bool has_upper =
      std::any_of(old_name.begin(), old_name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  std::string out = dos_to_host_name(dos_name);
  // Only an old name with lower-case letters and no upper-case ones turns the new name to lower
  // case. Mixed case, all upper case or no letters at all leave it as dos_to_host_name gave it.
  if (has_lower && !has_upper)
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The host name a rename gives. A file seen through an alias that only
// changes its extension (FILM~1.ZM to FILM~1.BAK) keeps its own long name
// with the new extension, so the user's name is not lost to the alias.
std::string renamed_host_name(const DosDirEntry& entry, const std::string& source_dir,
                              const std::string& target_dir, const std::string& target_name) {
  // The target is the alias of a host name that went (a new file taking the
  // place of the one it replaces): that name comes back.
  auto given = dos_state.aliases.find(target_dir);
  // The table is looked up with find, since indexing the map would add an empty entry for a folder
  // that has no aliases.
  if (given != dos_state.aliases.end()) {
    for (const auto& [gone_host_name, alias] : given->second)
      if (alias == target_name) return gone_host_name;
  }
  std::string host_name = entry.host_path.substr(entry.host_path.rfind('/') + 1);
  std::string own;
  // The name is an alias unless the host name fits 8.3 and its own DOS form is the very name
  // shown.
  bool alias = !(dos_fits_83(host_name, own) && own == entry.dos_name);
  std::string dos_name = entry.dos_name;
  auto base = [](const std::string& s) { return s.substr(0, s.find('.')); };
  // The long name is kept only within one folder and when the part before the dot stays the same.
  // Any other rename gives the file the name the program asked for.
  if (!alias || source_dir != target_dir || base(dos_name) != base(target_name))
    return host_case_like(entry.host_path, target_name);
  // "Holiday Film.zm", seen as HOLIDA~1.ZM and renamed to HOLIDA~1.BAK, has the stem "Holiday
  // Film"; ".BAK" follows the case of ".zm", which gives "Holiday Film.bak". A dot at the very
  // start belongs to the stem, not to an extension.
  size_t dot = host_name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? host_name : host_name.substr(0, dot);
  size_t target_dot = target_name.find('.');
  if (target_dot == std::string::npos) return stem;
  std::string extension = target_name.substr(target_dot);
  std::string host_extension = dot == std::string::npos ? std::string() : host_name.substr(dot);
  return stem + host_case_like(host_extension, extension);
}

// A delete the rename did not take up is done as any other.
void settle(DosPendingDelete& deleted) {
  if (!deleted.pending) return;
  // dos_settle_pending_delete works on the shared state, so the delete goes back there first.
  dos_state.pending_delete = std::move(deleted);
  // Moving from the struct leaves its `pending` flag set. The reset clears it, so that the second
  // settle in dos_rename does nothing.
  deleted = DosPendingDelete();
  dos_settle_pending_delete();
}

}  // namespace

uint16_t dos_create(const char* path, uint8_t attributes, uint16_t& handle) {
  dos_enter();
  if (attributes & (DOS_ATTR_VOLUME | DOS_ATTR_DIRECTORY)) return DOS_ERROR_ACCESS_DENIED;
  // Checked before any host work, so a full table leaves the disk untouched and take_handle is
  // sure of a slot.
  if (free_handle() < 0) return DOS_ERROR_TOO_MANY_FILES;
  return dos_with_critical([&]() -> uint16_t {
    DosPath parsed;
    uint16_t r = dos_parse_path(path, false, parsed, nullptr);
    if (r != DOS_OK || parsed.parts.empty()) return DOS_ERROR_PATH_NOT_FOUND;
    std::string host_dir;
    r = dos_resolve_folder(parsed.drive, parsed.parts, parsed.parts.size() - 1, host_dir);
    if (r != DOS_OK) return r;
    DosDirEntry entry;
    // `r` keeps this answer for the rest of the attempt: an existing file is replaced under its
    // own host name, a missing one gets a new path, and the check for links below applies only to
    // the missing one.
    r = dos_find_in_folder(parsed.drive, host_dir, parsed.parts.back(), entry);
    std::string host;
    if (r == DOS_OK) {
      if ((entry.attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_SYSTEM)) ||
          dos_entry_unwritable(entry))
        return DOS_ERROR_ACCESS_DENIED;
      host = entry.host_path;
    } else if (r == DOS_ERROR_FILE_NOT_FOUND) {
      host = dos_new_host_path(parsed.drive, host_dir, parsed.parts.back());
      // The program's drive keeps settings only where the user has a place for them.
      if (host.empty() && parsed.drive == DOS_PROGRAM_DRIVE && dos_state.config_dir.empty())
        return DOS_ERROR_PATH_NOT_FOUND;
      if (host.empty()) return DOS_ERROR_ACCESS_DENIED;
      if (parsed.drive == DOS_PROGRAM_DRIVE) host_make_folders(dos_state.config_dir);
    } else {
      return r;
    }
    // The folder is opened once and the steps below name the file relative to it, so the check and
    // the replacement work in the same folder.
    HostFile folder;
    if (int error = dos_open_host_folder(parsed.drive, dos_host_parent(host), folder))
      return dos_host_error(error, parsed.drive, true, DOS_ERROR_PATH_NOT_FOUND);
    std::string name = dos_host_leaf(host);
    HostInfo there;
    // A new file is made where DOS sees none: never over a link left there.
    if (r == DOS_ERROR_FILE_NOT_FOUND && host_info_in(folder, name, false, there) == 0)
      return DOS_ERROR_ACCESS_DENIED;
    auto replacement = std::make_unique<HostReplacement>();
    uint32_t permissions =
        (attributes & DOS_ATTR_READ_ONLY) ? NEW_READ_ONLY_PERMISSIONS : NEW_FILE_PERMISSIONS;
    if (int error = replacement->begin(folder, name, permissions))
      return dos_host_error(error, parsed.drive, true, DOS_ERROR_PATH_NOT_FOUND);
    HostFile file;
    // The handle gets a duplicate because the replacement keeps its own file for the commit; each
    // can then be closed without the other.
    if (int error = host_duplicate(replacement->file(), file))
      return dos_host_error(error, parsed.drive, true, DOS_ERROR_PATH_NOT_FOUND);
    take_handle(std::move(file), DOS_OPEN_READ_WRITE, parsed.drive, handle);
    // Attached only now, since take_handle has just reset the slot.
    dos_state.handles[handle].replacement = std::move(replacement);
    return DOS_OK;
  });
}

uint16_t dos_open(const char* path, uint8_t mode, uint16_t& handle) {
  dos_enter();
  // Only the low three bits choose the access, and values 3 to 7 are refused. A mode of 0x42 opens
  // as 2, while 0x43 gives 3 and fails.
  uint8_t access_mode = mode & 7;
  if (access_mode > DOS_OPEN_READ_WRITE) return DOS_ERROR_INVALID_ACCESS;
  if (free_handle() < 0) return DOS_ERROR_TOO_MANY_FILES;
  return dos_with_critical([&]() -> uint16_t {
    DosPath parsed;
    std::string host_dir;
    DosDirEntry entry;
    uint16_t r = dos_resolve_entry(path, parsed, host_dir, entry);
    if (r != DOS_OK) return r;
    if (entry.attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_SYSTEM)) return DOS_ERROR_ACCESS_DENIED;
    bool write = access_mode != DOS_OPEN_READ;
    if (write && dos_entry_unwritable(entry)) return DOS_ERROR_ACCESS_DENIED;
    HostAccess access = access_mode == DOS_OPEN_READ    ? HostAccess::read
                        : access_mode == DOS_OPEN_WRITE ? HostAccess::write
                                                        : HostAccess::read_write;
    HostFile file;
    // A private copy may stand in only for reading, since anything written to it would not reach
    // the film itself.
    bool private_copy = !write && dos_open_private_film(entry, parsed.drive, file);
    if (int error =
            private_copy ? 0 : dos_open_host_entry(parsed.drive, entry.host_path, access, file))
      return dos_host_error(error, parsed.drive, write, DOS_ERROR_FILE_NOT_FOUND);
    HostInfo info;
    // The kind is asked of the file already open, not of its path, so the answer is about the
    // object the handle will use.
    if (host_info(file, info) != 0 || info.kind != HostKind::file) return DOS_ERROR_ACCESS_DENIED;
    uint16_t taken = take_handle(std::move(file), access_mode, parsed.drive, handle);
    // The hook is given the path of the entry, even when the handle reads a private copy of it.
    if (taken == DOS_OK && !write && dos_state.read_open != nullptr)
      dos_state.read_open(entry.host_path);
    return taken;
  });
}

uint16_t dos_device_info(uint16_t handle, uint16_t& info) {
  dos_enter();
  info = 0;
  if (handle == DOS_STDOUT) {
    // Output sent to a file or pipe leaves `info` at 0, without the device bit, which is how a
    // program can tell that it was redirected.
    if (host_output_is_terminal())
      info = DOS_DEVICE_IS_DEVICE | DOS_DEVICE_CONSOLE_INPUT | DOS_DEVICE_CONSOLE_OUTPUT;
    return DOS_OK;
  }
  if (handle == DOS_STDERR) {
    info = DOS_DEVICE_IS_DEVICE;
    return DOS_OK;
  }
  DosHandle* h = handle_of(handle);
  if (h == nullptr) return DOS_ERROR_INVALID_HANDLE;
  info = h->drive;  // a file: the drive number in the low bits
  return DOS_OK;
}

uint16_t dos_close(uint16_t handle) {
  dos_enter();
  DosHandle* h = handle_of(handle);
  if (h == nullptr) return DOS_ERROR_INVALID_HANDLE;
  // The replacement is moved out before the slot is reset, as the reset would destroy it
  // uncommitted. The handle is therefore free again even when the commit fails.
  std::unique_ptr<HostReplacement> replacement = std::move(h->replacement);
  *h = DosHandle();
  // A file that could not be written whole keeps its old contents.
  if (replacement && replacement->commit() != 0) return DOS_ERROR_ACCESS_DENIED;
  return DOS_OK;
}

uint16_t dos_read(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
  dos_enter();
  done = 0;
  DosHandle* h = handle_of(handle);
  if (h == nullptr) return DOS_ERROR_INVALID_HANDLE;
  // Nearly 64 KB is kept off the stack. The buffer is shared between calls, so this function must
  // not be entered again while a read is under way.
  static uint8_t scratch[MAX_TRANSFER];
  uint32_t n = fit_in_memory(buffer, count);
  uint16_t r = dos_with_critical([&] { return read_from(*h, scratch, n, done); });
  // Machine memory is touched only after success, and only for the bytes that arrived.
  if (r == DOS_OK) mem_copy_in(buffer, scratch, done);
  return r;
}

uint16_t dos_write(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
  dos_enter();
  done = 0;
  DosHandle* h = handle_of(handle);
  if (h == nullptr && !is_standard_output(handle)) return DOS_ERROR_INVALID_HANDLE;
  static uint8_t scratch[MAX_TRANSFER];
  uint32_t n = fit_in_memory(buffer, count);
  // Copied once, before the first attempt, so that a retry sends the same bytes.
  mem_copy_out(scratch, buffer, n);
  if (h == nullptr) return write_standard(handle, scratch, n, done);
  return dos_with_critical([&] { return write_to(*h, scratch, n, done); });
}

// Here the buffer is host memory, so nothing is cut to the machine's size: it must have room for
// `count` bytes.
uint16_t dos_read_bytes(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  dos_enter();
  done = 0;
  DosHandle* h = handle_of(handle);
  if (h == nullptr) return DOS_ERROR_INVALID_HANDLE;
  return dos_with_critical(
      [&] { return read_from(*h, static_cast<uint8_t*>(buffer), count, done); });
}

uint16_t dos_write_bytes(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  dos_enter();
  done = 0;
  DosHandle* h = handle_of(handle);
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  if (h == nullptr && is_standard_output(handle)) return write_standard(handle, bytes, count, done);
  if (h == nullptr) return DOS_ERROR_INVALID_HANDLE;
  return dos_with_critical([&] { return write_to(*h, bytes, count, done); });
}

uint16_t dos_seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position) {
  dos_enter();
  DosHandle* h = handle_of(handle);
  if (h == nullptr) return DOS_ERROR_INVALID_HANDLE;
  if (origin > DOS_SEEK_END) return DOS_ERROR_INVALID_FUNCTION;
  // An origin at the start of the file leaves the base at 0.
  uint64_t base = 0;
  int error = 0;
  if (origin == DOS_SEEK_CURRENT) {
    error = host_position(h->file, base);
  } else if (origin == DOS_SEEK_END) {
    HostInfo info;
    error = host_info(h->file, info);
    base = info.size;
  }
  if (error != 0) return dos_host_error(error, h->drive, false, DOS_ERROR_ACCESS_DENIED);
  // DOS keeps a 32-bit position: a seek before the start wraps around.
  uint32_t target = static_cast<uint32_t>(base + static_cast<uint64_t>(int64_t{offset}));
  // From position 10, an offset of -20 makes the target 0xFFFFFFF6, and the host is asked for that
  // position. `position` is set only once this succeeds.
  if (int seek_error = host_seek(h->file, target))
    return dos_host_error(seek_error, h->drive, false, DOS_ERROR_ACCESS_DENIED);
  position = target;
  return DOS_OK;
}

uint16_t dos_file_length(uint16_t handle, uint32_t& length) {
  dos_enter();
  DosHandle* h = handle_of(handle);
  if (h == nullptr) return DOS_ERROR_INVALID_HANDLE;
  HostInfo info;
  if (int error = host_info(h->file, info))
    return dos_host_error(error, h->drive, false, DOS_ERROR_ACCESS_DENIED);
  // Capped rather than cut to 32 bits: a file of 5 GB shows as 0xFFFFFFFF, not as the remainder of
  // about 1 GB.
  length = static_cast<uint32_t>(std::min<uint64_t>(info.size, 0xFFFFFFFF));
  return DOS_OK;
}

uint16_t dos_rename(const char* from, const char* to) {
  // The last delete waits: this rename may be the one that fills its name.
  DosPendingDelete deleted = std::move(dos_state.pending_delete);
  // dos_enter carries out whatever delete it finds in the shared state, so this must be empty
  // before it runs.
  dos_state.pending_delete = DosPendingDelete();
  dos_enter();
  uint16_t result = dos_with_critical([&]() -> uint16_t {
    DosPath source;
    std::string source_dir;
    DosDirEntry entry;
    uint16_t r = dos_resolve_entry(from, source, source_dir, entry);
    if (r != DOS_OK) return r;
    // The host file of a waiting delete still exists, so the lookup can find it, though for the
    // program it is already gone.
    if (deleted.pending && entry.host_path == deleted.host_path)
      return DOS_ERROR_FILE_NOT_FOUND;  // the deleted file itself
    // As DOS keeps a read-only file's name, a protected film keeps its own.
    if (dos_entry_unwritable(entry)) return DOS_ERROR_ACCESS_DENIED;
    DosPath target;
    r = dos_parse_path(to, false, target, nullptr);
    if (r != DOS_OK || target.parts.empty()) return DOS_ERROR_PATH_NOT_FOUND;
    if (target.drive != source.drive) return DOS_ERROR_NOT_SAME_DEVICE;
    std::string target_dir;
    r = dos_resolve_folder(target.drive, target.parts, target.parts.size() - 1, target_dir);
    if (r != DOS_OK) return r;
    if (dos_rename_onto_deleted(source.drive, entry, target.drive, target_dir, target.parts.back(),
                                deleted, r))
      return r;
    // The rename goes to some other name, so the delete is done now, before the target is looked
    // up.
    settle(deleted);
    DosDirEntry existing;
    r = dos_find_in_folder(target.drive, target_dir, target.parts.back(), existing);
    // A rename does not replace an existing file; only the deleted name handled above may be taken
    // over.
    if (r == DOS_OK) return DOS_ERROR_ACCESS_DENIED;
    if (r != DOS_ERROR_FILE_NOT_FOUND) return r;
    std::string host =
        dos_new_host_path(target.drive, target_dir,
                          renamed_host_name(entry, source_dir, target_dir, target.parts.back()));
    if (host.empty()) return DOS_ERROR_ACCESS_DENIED;
    HostFile from_folder, to_folder;
    int error = dos_open_host_folder(source.drive, dos_host_parent(entry.host_path), from_folder);
    if (error == 0) error = dos_open_host_folder(target.drive, dos_host_parent(host), to_folder);
    if (error == 0)
      error = host_rename_in(from_folder, dos_host_leaf(entry.host_path), to_folder,
                             dos_host_leaf(host), false);
    // The name can appear on the host after the lookup above; the answer is then the same as for a
    // target that was found.
    if (error == EEXIST) return DOS_ERROR_ACCESS_DENIED;
    if (error != 0) return dos_host_error(error, source.drive, true, DOS_ERROR_FILE_NOT_FOUND);
    return DOS_OK;
  });
  // Covers the attempts that returned early. After a delete already settled it does nothing.
  settle(deleted);
  return result;
}

// A file still being created keeps the old one under its name.
void dos_close_all_handles() {
  // Dropping the slots this way skips the commit that dos_close makes.
  for (DosHandle& h : dos_state.handles) h = DosHandle();
}
