// Old films in places this process may not write: the installed converters
// upgrade a private copy in memory, which the film then opens as. The user's
// file is only read.
#include <algorithm>
#include <cerrno>

#include "platform/dos/dos_internal.h"

namespace {

// One name serves every copy, since each lies in a HostPrivateFolder of its own. The converters
// get the same name as their argument, so write_copy, convert and copy_version have to agree on
// it.
constexpr const char* COPY_NAME = "FILM.ZM";
constexpr const char* COPY_OWNER = "zm-upgrade";
constexpr const char* HIDDEN_ARGUMENT = "HIDDEN";
constexpr const char* FIRST_CONVERTER = "ZMCONV12.EXE";  // version 1 to 2
constexpr const char* SECOND_CONVERTER = "ZM-CONV.EXE";  // version 2 to 3
constexpr uint8_t VERSION_1 = 1, VERSION_2 = 2, VERSION_3 = 3;
// The largest film taken: every picture of the format at full size, with
// room for its clips.
constexpr uint64_t MOST_FILM_BYTES = uint64_t{256} << 20;
// Copies kept at once; the oldest goes first.
constexpr size_t KEPT_COPIES = 4;
constexpr size_t CHUNK = size_t{1} << 20;

// Device and inode tell a film replaced by another file of the same name; size and modification
// time tell one rewritten in place. All four must match, or the copy is taken to be out of date.
bool same_file(const DosPrivateFilm& film, const HostInfo& info) {
  return film.device == info.device && film.inode == info.inode && film.size == info.size &&
         film.modified_ns == info.modified_ns;
}

// Run before a new copy is recorded, so a host path has at most one record and the search in
// dos_open_private_film cannot meet an older one first.
void forget(const std::string& host_path) {
  dos_state.private_films.remove_if(
      [&](const DosPrivateFilm& f) { return f.host_path == host_path; });
}

int read_whole(const HostFile& file, std::string& bytes) {
  bytes.clear();
  std::string chunk(CHUNK, '\0');
  for (;;) {
    size_t n = 0;
    if (int error = host_read(file, chunk.data(), chunk.size(), n)) return error;
    if (n == 0) return 0;
    bytes.append(chunk.data(), n);
    // Checked after the append, so the string can pass the limit by up to one chunk before the
    // film is refused. A film of exactly 256 MiB is still taken.
    if (bytes.size() > MOST_FILM_BYTES) return ENOMEM;
  }
}

int write_copy(const std::string& folder_path, const std::string& bytes) {
  HostFile folder, file;
  if (int error = host_open_folder(folder_path, folder)) return error;
  if (int error = host_create_new(folder, COPY_NAME, 0600, file)) return error;
  for (size_t total = 0; total < bytes.size();) {
    size_t n = 0;
    if (int error = host_write(file, bytes.data() + total, bytes.size() - total, n)) return error;
    // A write that reports no error but takes nothing would leave total unchanged and loop for
    // ever, so it counts as a full disk.
    if (n == 0) return ENOSPC;
    total += n;
  }
  return 0;
}

// The version is the film's first byte. Zero stands for a copy that is missing, unreadable or
// empty, and matches none of the known versions.
uint8_t copy_version(const std::string& folder_path) {
  HostFile folder, file;
  uint8_t version = 0;
  size_t n = 0;
  if (host_open_folder(folder_path, folder) != 0 ||
      host_open_in(folder, COPY_NAME, HostAccess::read, false, file) != 0 ||
      host_read(file, &version, 1, n) != 0 || n != 1)
    return 0;
  return version;
}

// A version 1 film goes through both converters, a version 2 film through the second alone.
// Success is judged by the copy itself, whose first byte must have become 3; the exit codes are
// not consulted.
bool convert(const std::string& folder_path, uint8_t version) {
  const std::vector<std::string> arguments = {COPY_NAME, HIDDEN_ARGUMENT};
  uint16_t exit_code = 0;
  if (version == VERSION_1 &&
      dos_run_installed_quietly(FIRST_CONVERTER, arguments, folder_path, exit_code) != DOS_OK)
    return false;
  return dos_run_installed_quietly(SECOND_CONVERTER, arguments, folder_path, exit_code) == DOS_OK &&
         copy_version(folder_path) == VERSION_3;
}

}  // namespace

bool dos_open_private_film(const DosDirEntry& entry, uint8_t drive, HostFile& out) {
  auto found =
      std::find_if(dos_state.private_films.begin(), dos_state.private_films.end(),
                   [&](const DosPrivateFilm& f) { return f.host_path == entry.host_path; });
  if (found == dos_state.private_films.end()) return false;
  HostFile film;
  HostInfo info;
  // The user's film is looked up again at each opening, because it may have changed since the
  // upgrade. A mismatch drops the record, and a later upgrade has to make a new one.
  if (dos_open_host_entry(drive, entry.host_path, HostAccess::look, film) != 0 ||
      host_info(film, info) != 0 || !same_file(*found, info)) {
    // Changed or gone: the copy no longer stands for it.
    dos_state.private_films.erase(found);
    return false;
  }
  HostFile folder;
  return host_open_folder(found->folder->path(), folder) == 0 &&
         host_open_in(folder, COPY_NAME, HostAccess::read, false, out) == 0;
}

// Works in two stages: the lambda does all that touches the user's drive, so its errors become DOS
// errors there, and the conversion then runs on the bytes read. A record is added only once the
// copy is known to be version 3, so a failure at any step leaves none for this film.
uint16_t dos_upgrade_privately(const char* path) {
  dos_enter();
  DosPath parsed;
  std::string bytes;
  DosDirEntry entry;
  HostInfo info;
  uint16_t r = dos_with_critical([&]() -> uint16_t {
    std::string host_dir;
    uint16_t found = dos_resolve_entry(path, parsed, host_dir, entry);
    if (found != DOS_OK) return found;
    if (entry.attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_SYSTEM)) return DOS_ERROR_ACCESS_DENIED;
    HostFile folder, film;
    if (int error = dos_open_host_folder(parsed.drive, dos_host_parent(entry.host_path), folder))
      return dos_host_error(error, parsed.drive, false, DOS_ERROR_PATH_NOT_FOUND);
    // Where the film can be written, it is upgraded in place.
    if (!entry.write_protected && host_folder_writable(folder)) return DOS_ERROR_ACCESS_DENIED;
    if (int error = dos_open_host_entry(parsed.drive, entry.host_path, HostAccess::read, film))
      return dos_host_error(error, parsed.drive, false, DOS_ERROR_FILE_NOT_FOUND);
    // Taken before the contents are read: if the film is changed during the read, the identity
    // kept is the earlier one, and same_file will later reject the copy.
    if (int error = host_info(film, info))
      return dos_host_error(error, parsed.drive, false, DOS_ERROR_FILE_NOT_FOUND);
    if (info.kind != HostKind::file) return DOS_ERROR_ACCESS_DENIED;
    if (int error = read_whole(film, bytes))
      return dos_host_error(error, parsed.drive, false, DOS_ERROR_ACCESS_DENIED);
    return DOS_OK;
  });
  if (r != DOS_OK) return r;
  // Dropped before the version is examined, so a film that no longer needs or survives conversion
  // does not keep its former copy.
  forget(entry.host_path);
  const uint8_t version = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]);
  if (version != VERSION_1 && version != VERSION_2) return DOS_ERROR_ACCESS_DENIED;
  auto folder = std::make_shared<HostPrivateFolder>();
  std::string error;
  if (!folder->create(COPY_OWNER, error) || write_copy(folder->path(), bytes) != 0)
    return DOS_ERROR_INSUFFICIENT_MEMORY;
  bytes.clear();
  if (!convert(folder->path(), version)) return DOS_ERROR_ACCESS_DENIED;
  DosPrivateFilm film;
  film.host_path = entry.host_path;
  // The identity is that of the user's film, not of the converted copy, since same_file compares
  // it with the film found at that path later.
  film.device = info.device;
  film.inode = info.inode;
  film.size = info.size;
  film.modified_ns = info.modified_ns;
  film.folder = std::move(folder);
  dos_state.private_films.push_back(std::move(film));
  // Each call adds one record, so removing one restores the bound: a fifth copy pushes out the
  // first. Age counts from the upgrade, as opening a copy does not move it in the list.
  if (dos_state.private_films.size() > KEPT_COPIES) dos_state.private_films.pop_front();
  return DOS_OK;
}
