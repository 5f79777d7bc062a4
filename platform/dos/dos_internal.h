#pragma once
#include "platform/host_only.h"
// State and helpers shared by the DOS services; not for the programs.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_boot.h"
#include "platform/host/os/host_beneath.h"
#include "platform/host/os/host_private_folder.h"
#include "platform/host/os/host_replace.h"
#include "platform/machine/clock.h"

constexpr int DOS_DRIVE_COUNT = 26;
constexpr uint8_t DOS_PROGRAM_DRIVE = 25;  // Z:
constexpr int DOS_HANDLE_COUNT = 20;
constexpr int DOS_FIRST_HANDLE = 5;  // 0-4 are the standard devices
constexpr size_t DOS_MAX_SEARCHES = 16;
constexpr size_t DOS_MAX_CWD = DOS_CWD_BUFFER_SIZE - 1;  // without drive, leading backslash, NUL
constexpr uint8_t DOS_FIRST_FREE_DRIVE = 3;              // D:, where SUBST starts looking
constexpr Nanos DOS_CALL_COST_NS = 5 * NS_PER_US;

// An internal result: a critical error is recorded in dos_state.critical
// and the public call decides (through INT 24h) whether to retry or fail.
constexpr uint16_t DOS_CRITICAL = 0xFFFF;

// Error codes passed to INT 24h in DI.
constexpr uint8_t CRITICAL_WRITE_PROTECT = 0x00;
constexpr uint8_t CRITICAL_NOT_READY = 0x02;
constexpr uint8_t CRITICAL_WRITE_FAULT = 0x0A;
constexpr uint8_t CRITICAL_READ_FAULT = 0x0B;
constexpr uint8_t CRITICAL_GENERAL_FAILURE = 0x0C;

struct DosDrive {
  bool mapped = false;
  std::string host_root;         // lexically normalised
  std::string real_root;         // as the host resolves it, to recognise host paths
  HostRoot root;                 // every open on the drive stays beneath it
  std::vector<std::string> cwd;  // 8.3 components
};

struct DosHandle {
  HostFile file;
  // A create: the file takes its name at close, when every write went well.
  std::unique_ptr<HostReplacement> replacement;
  uint8_t mode = 0;
  uint8_t drive = 0;
  bool read_only_file = false;  // a program on Z:
};

// A delete whose host side waits for the program's next DOS call, so that a
// rename onto the deleted name puts the new file in its place in one host
// rename: no moment, and no kill, leaves the name empty.
struct DosPendingDelete {
  bool pending = false;
  uint8_t drive = 0;
  std::string host_dir;  // the folder as DOS resolved it
  std::string dos_name;
  std::string host_path;
  HostFile folder;   // the host path's folder
  HostInfo deleted;  // which file it was, and its permissions
};

struct DosSearch {
  uint32_t id = 0;
  uint8_t drive = 0;
  std::vector<DosFindData> results;
  std::vector<std::string> host_paths;  // of each result, to skip those removed since
  size_t next = 0;
};

struct DosCritical {
  uint8_t drive = 0;
  bool write = false;
  uint8_t code = 0;
};

// A run of one poll with no other DOS call between.
struct DosPollRun {
  uint64_t calls_after_last = 0;  // platform call count right after the last poll
  uint32_t length = 0;
};

// An old film this process may not write, converted into a private copy
// that it opens as while the film stays the same (dos_private_films.cpp).
struct DosPrivateFilm {
  std::string host_path;
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified_ns = 0;
  std::shared_ptr<HostPrivateFolder> folder;  // holds the copy as FILM.ZM
};

struct DosState {
  DosDrive drives[DOS_DRIVE_COUNT];
  uint8_t current_drive = 2;
  DosHandle handles[DOS_HANDLE_COUNT];
  std::vector<DosSearch> searches;
  uint32_t next_search_id = 1;
  std::list<std::string> environment;  // list: getenv pointers stay put
  std::string program_dir, config_dir, machine_options;
  DosCritical critical;
  DosPollRun input_polls, time_polls;
  DosPendingDelete pending_delete;
  DosChildHook before_child = nullptr;
  DosChildHook after_child = nullptr;
  DosWaitHook while_child = nullptr;
  DosReadOpenHook read_open = nullptr;
  std::list<DosPrivateFilm> private_films;  // the latest last
  // Aliases given so far: host folder -> host name -> alias.
  std::map<std::string, std::map<std::string, std::string>> aliases;
};

extern DosState dos_state;
void dos_reset_state();
// The alias table as a child inherits it, and taken back in the child.
std::string dos_encode_aliases(const std::string& current_folder);
void dos_decode_aliases(const std::string& table);
// Closes the host file behind every open handle (dos_files.cpp).
void dos_close_all_handles();

// Every service starts here: machine time, then a pending break (INT 23h),
// then the host side of the last delete (dos_deletes.cpp).
void dos_enter();
// Removes the host file of a pending delete, if it is still the one deleted.
void dos_settle_pending_delete();
// For services whose whole answer is a poll: a long run of them with nothing
// else between lets the clock wait for the next event.
void dos_enter_poll(DosPollRun& run, Nanos next_change = NEVER);

// Records a critical error and answers DOS_CRITICAL.
uint16_t dos_note_critical(uint8_t drive, bool write, uint8_t code);
// Host errno to a DOS error, or DOS_CRITICAL for failures of the disk.
uint16_t dos_host_error(int error, uint8_t drive, bool write, uint16_t not_found);

// Runs `attempt` until it answers something other than DOS_CRITICAL; each
// critical answer goes to INT 24h, which may ask for a retry.
bool dos_critical_retry(int tries);
template <typename F>
uint16_t dos_with_critical(F&& attempt) {
  for (int tries = 0;; ++tries) {
    uint16_t r = attempt();
    if (r != DOS_CRITICAL) return r;
    if (!dos_critical_retry(tries)) return DOS_ERROR_FAIL_ON_INT24;
  }
}

// --- Names (dos_names.cpp) ---

// One directory entry as DOS shows it.
struct DosDirEntry {
  std::string host_path;
  char dos_name[13] = {};
  uint8_t attributes = 0;
  // The host says no writing (the owner's write bit is off). DOS refuses to
  // write, replace or delete such a file as it refuses a read-only one, but
  // does not list it as read-only: the host's permissions are no attribute.
  bool write_protected = false;
  uint16_t time = 0, date = 0;
  uint32_t size = 0;
};

// Read-only for DOS, or protected by the host: no write, replacement or
// deletion.
inline bool dos_entry_unwritable(const DosDirEntry& entry) {
  return (entry.attributes & DOS_ATTR_READ_ONLY) != 0 || entry.write_protected;
}

bool dos_valid_name_char(char c);
// Code page 437's letters in names (dos_letters.cpp): DOS's upper case of a
// name byte; whether a byte above ASCII is a letter; a host name (UTF-8) in
// code page 437, each character the code page lacks as '_' (`exact` says
// whether there was none); and back, for a name DOS creates.
char dos_upper(char c);
bool dos_cp437_letter(char c);
std::string dos_from_host_name(const std::string& host_name, bool* exact);
std::string dos_to_host_name(const std::string& dos_name);
// The upper-case 8.3 form of a host name, if it has one of its own.
bool dos_fits_83(const std::string& host_name, std::string& dos_name);
// A path component as DOS reads it: upper case, name cut to 8 and extension
// to 3 characters. False for characters DOS refuses.
bool dos_component(const std::string& raw, std::string& out);
// 11-character blank-padded name and extension, wildcards expanded to '?'.
void dos_fcb_pattern(const std::string& raw, char out[11]);
void dos_fcb_name(const char* dos_name, char out[11]);
bool dos_fcb_match(const char pattern[11], const char name[11]);
// Gives every host name of one directory its DOS name: names that fit keep
// theirs, the rest get NAME~n.EXT numbered in sorted host-name order.
// DOS names of the host names in one host folder. An alias, once given,
// stays with its host name for the run, whatever comes and goes beside it.
void dos_assign_names(const std::string& host_dir, std::vector<std::string>& host_names,
                      std::vector<std::string>& dos_names);

// --- Host entries of a drive (dos_entries.cpp) ---
// A drive's entries are reached through its folder's descriptor, so no link
// swapped in leads outside it; Z:'s folders are opened by their paths.

// The drive's folder is there and can be listed (reopened if it was removed
// and made again). DOS_OK or a critical error.
uint16_t dos_drive_ready(uint8_t drive);
int dos_open_host_folder(uint8_t drive, const std::string& host_dir, HostFile& out);
int dos_open_host_entry(uint8_t drive, const std::string& host_path, HostAccess access,
                        HostFile& out);
// Names in a host folder without "." and "..". 0 or errno.
int dos_read_host_names(uint8_t drive, const std::string& host_dir,
                        std::vector<std::string>& names);
// Lists a host folder as DOS entries (sorted by DOS name), leaving out links
// that lead nowhere or out of the drive. 0 or errno.
int dos_list_host_folder(uint8_t drive, const std::string& host_dir, std::vector<DosDirEntry>& out);
// Attributes, time, date and size of one entry (of what a link leads to).
bool dos_stat_entry(uint8_t drive, const std::string& host_path, DosDirEntry& entry);
void dos_entry_from_info(const HostInfo& info, const std::string& host_path, DosDirEntry& entry);
std::string dos_host_parent(const std::string& host_path);
std::string dos_host_leaf(const std::string& host_path);

// --- Paths (dos_paths.cpp) ---

// A DOS path taken apart: its drive and its 8.3 components from the root.
struct DosPath {
  uint8_t drive = 0;
  std::vector<std::string> parts;
};

// Drive, current directory, "." and "..". The last component may hold
// wildcards when `pattern` (it is then kept raw in `last_raw`).
uint16_t dos_parse_path(const char* path, bool pattern, DosPath& out, std::string* last_raw);
// Host folder of the first `count` components (all must be directories).
// On Z: only the root exists; its host folder is empty.
uint16_t dos_resolve_folder(uint8_t drive, const std::vector<std::string>& parts, size_t count,
                            std::string& host_dir);
// Entries of a resolved folder (Z:'s root is the programs and the config files).
uint16_t dos_list_folder(uint8_t drive, const std::string& host_dir, std::vector<DosDirEntry>& out);
// One named entry of a folder, or DOS_ERROR_FILE_NOT_FOUND.
uint16_t dos_find_in_folder(uint8_t drive, const std::string& host_dir, const std::string& name,
                            DosDirEntry& entry);
// Resolves a path to an existing entry.
uint16_t dos_resolve_entry(const char* path, DosPath& parsed, std::string& host_dir,
                           DosDirEntry& entry);
// Host path for a new entry `name` in a resolved folder; empty where DOS
// may not create it (Z: takes only *.CFG, which go to the config folder).
std::string dos_new_host_path(uint8_t drive, const std::string& host_dir, const std::string& name);
// Drive mappings and the current drive and directory from the configuration.
void dos_map_drives(const DosConfig& config);

// --- Current directories (dos_directories.cpp) ---

// Whether a directory (components from the root) fits DOS's current-directory
// limit of DOS_MAX_CWD characters after the leading backslash.
bool dos_directory_fits(const std::vector<std::string>& parts);
// The drive of its own that a start folder gets when its DOS path would not
// fit: the first letter from D: that no mapping uses. False when the folder
// fits where it is, has no DOS name, or no letter is free.
bool dos_start_folder_drive(const std::string& host_dir, DriveMapping& drive);
// Adds a mapped drive to the machine options a child inherits, so that it
// sees the same drive letters.
void dos_add_inherited_drive(uint8_t drive);
// Makes the start folder (once its drive is mapped) the current drive and
// directory.
void dos_enter_start_folder(const std::string& host_dir);
// Host file name of an installed program shown on Z: ("ZM-CONV.EXE" -> "zm-conv").
const char* dos_program_host_name(const std::string& dos_name);
// Runs an installed program (its DOS name) in a host folder with these
// arguments after its name, its output going nowhere, and waits.
uint16_t dos_run_installed_quietly(const char* dos_name, const std::vector<std::string>& arguments,
                                   const std::string& host_folder, uint16_t& exit_code);
// The private copy that stands for the film, opened to read, when there is
// one and the film has not changed since it was made.
bool dos_open_private_film(const DosDirEntry& entry, uint8_t drive, HostFile& out);

// --- Deletes (dos_deletes.cpp) ---

// A rename of `source` (an entry of `source_drive`) onto the name of the
// pending delete `deleted`: the host rename replaces the deleted file, the
// new one taking its host name and permissions. False when `deleted` is not
// for the name `target_name` in `target_dir`; else `result` is the rename's.
bool dos_rename_onto_deleted(uint8_t source_drive, const DosDirEntry& source, uint8_t target_drive,
                             const std::string& target_dir, const std::string& target_name,
                             DosPendingDelete& deleted, uint16_t& result);
