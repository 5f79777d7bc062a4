#pragma once
#include "platform/host_only.h"
// Host files by descriptor: the only place the platform opens, reads, writes,
// lists, renames or removes a host file. Every call answers 0 or an errno
// value (as <cerrno> names them); none needs a host header of its caller.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Owns one host descriptor; closed when the holder goes.
class HostFile {
 public:
  HostFile() = default;
  explicit HostFile(int descriptor) : descriptor_(descriptor) {}
  ~HostFile() { close(); }
  HostFile(HostFile&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
  HostFile& operator=(HostFile&& other) noexcept;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  bool is_open() const { return descriptor_ >= 0; }
  int descriptor() const { return descriptor_; }
  void close();

 private:
  int descriptor_ = -1;
};

enum class HostKind : uint8_t { file, folder, link, other };

// What an open is for: `look` gives a descriptor fit only to ask about the
// entry or to name it as a folder (it never opens a device or a pipe).
enum class HostAccess : uint8_t { read, write, read_write, look };

// A moment in the host's local time.
struct HostLocalTime {
  int year = 0;  // e.g. 1994
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct HostInfo {
  HostKind kind = HostKind::other;
  uint64_t size = 0;
  HostLocalTime modified;
  bool writable = false;  // as the mode bits grant it to this user, root included
  bool mine = false;      // owned by this user
  uint32_t permissions = 0;
  // Which file this is and when it last changed, to the nanosecond: the
  // same three mean the same contents. A number used again for a new file
  // comes with a new change time.
  uint64_t device = 0, inode = 0;
  int64_t modified_ns = 0, changed_ns = 0;
};

// A folder by a path of the user's own (a drive's folder, the config folder).
int host_open_folder(const std::string& path, HostFile& out);
// One entry of an open folder. A link is followed only when `follow`; a pipe
// or device is never waited on.
int host_open_in(const HostFile& folder, const std::string& name, HostAccess access, bool follow,
                 HostFile& out);
// The folder again, as a descriptor of its own.
int host_duplicate(const HostFile& file, HostFile& out);

int host_info(const HostFile& file, HostInfo& out);
int host_info_in(const HostFile& folder, const std::string& name, bool follow, HostInfo& out);
int host_info_of_path(const std::string& path, HostInfo& out);
// The folder can be listed and searched.
bool host_folder_usable(const HostFile& folder);
// This process may make and remove entries in the folder (a read-only disk
// says no, root or not).
bool host_folder_writable(const HostFile& folder);
// The folder still stands where it was opened (it was not removed).
bool host_folder_present(const HostFile& folder);

// One transfer; an interrupted one is retried, a short one is no error.
int host_read(const HostFile& file, void* out, size_t count, size_t& done);
int host_write(const HostFile& file, const void* data, size_t count, size_t& done);
int host_position(const HostFile& file, uint64_t& position);
int host_seek(const HostFile& file, uint64_t position);
int host_truncate(const HostFile& file, uint64_t length);
int host_sync(const HostFile& file);
int host_set_permissions(const HostFile& file, uint32_t permissions);

// Names in an open folder, without "." and "..".
int host_list(const HostFile& folder, std::vector<std::string>& names);
// Makes a new file `name` in `folder`, failing with EEXIST for anything there
// (a link included: it is never followed).
int host_create_new(const HostFile& folder, const std::string& name, uint32_t permissions,
                    HostFile& out);
// Moves an entry; with `replace` false an entry already at the new name
// stays and the move fails with EEXIST.
int host_rename_in(const HostFile& from_folder, const std::string& from_name,
                   const HostFile& to_folder, const std::string& to_name, bool replace);
int host_remove_in(const HostFile& folder, const std::string& name);
// Whether `name` could be removed from `folder` by this user now: 0, or the
// errno the removal would meet (a folder it may not change, a read-only disk,
// another user's file in a sticky folder).
int host_removable_in(const HostFile& folder, const std::string& name);
// Makes a folder and the folders above it.
int host_make_folders(const std::string& path);

// A host path's folder ("." when it names none, "/" at the root) and its
// last name, as the calls above take them.
std::string host_path_folder(const std::string& path);
std::string host_path_name(const std::string& path);

// The path with every link resolved, or empty.
std::string host_real_path(const std::string& path);
std::string host_current_folder();
