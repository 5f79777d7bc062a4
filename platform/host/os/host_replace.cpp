/*
 * Writes a file under a temporary name in the target folder and renames it into place at commit.
 * The calls run begin, write_all, commit; the first failure is kept in failure_, stops further
 * writing and makes commit abandon the temporary. The names carry the owner's mark, which begin
 * uses to sweep the folder of dead runs' temporaries before it makes its own.
 */
#include "platform/host/os/host_replace.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "platform/host/os/host_owner.h"

namespace {

// Names tried for the temporary before giving up: others may hold some.
constexpr int TEMPORARY_TRIES = 64;
constexpr const char* OWNER_TAG = ".zm";

}  // namespace

std::string host_temporary_name(const std::string& name, int serial, const std::string& end) {
  return "." + name + OWNER_TAG + host_owner_mark() + "-" + std::to_string(serial) + end;
}

// For ".a.txt.zm4242-98765-3.tmp" the tag is at 6, the mark is "4242-98765" and the serial part
// "-3". The last tag counts, since the replaced file's own name may hold ".zm" too.
std::string host_temporary_owner(const std::string& name, const std::string& end) {
  if (name.size() < end.size() || name[0] != '.' ||
      name.compare(name.size() - end.size(), end.size(), end) != 0)
    return std::string();
  size_t tag = name.rfind(OWNER_TAG);
  if (tag == std::string::npos || tag == 0) return std::string();
  std::string rest;
  std::string mark = host_owner_mark_in(name.substr(tag + std::strlen(OWNER_TAG)), &rest);
  const std::string serial = rest.substr(0, rest.size() - std::min(rest.size(), end.size()));
  if (mark.empty() || serial.size() < 2 || serial[0] != '-' ||
      serial.find_first_not_of("0123456789", 1) != std::string::npos)
    return std::string();
  return mark;
}

namespace {

// The temporaries of runs that died before their commit, once a run in each
// folder: only plain files of this user whose owner is gone.
void remove_dead_temporaries(const HostFile& folder) {
  // Device and inode name the folder whatever path led to it. The pair is entered before listing,
  // so a folder that fails to list is not tried again in this run.
  static std::set<std::pair<uint64_t, uint64_t>> swept;
  HostInfo place;
  if (host_info(folder, place) != 0 || !swept.insert({place.device, place.inode}).second) return;
  std::vector<std::string> names;
  if (host_list(folder, names) != 0) return;
  for (const std::string& name : names) {
    const std::string owner = host_temporary_owner(name);
    HostInfo entry;
    if (owner.empty() || host_info_in(folder, name, false, entry) != 0) continue;
    if (entry.kind == HostKind::file && entry.mine && host_owner_gone(owner))
      host_remove_in(folder, name);
  }
}

}  // namespace

int HostReplacement::begin(const HostFile& folder, const std::string& name, uint32_t permissions) {
  abandon();
  if (int error = host_duplicate(folder, folder_)) return error;
  name_ = name;
  failure_ = 0;
  HostInfo old;
  int look = host_info_in(folder_, name_, false, old);
  name_was_taken_ = look == 0;
  if (look != 0 && look != ENOENT) return look;
  bool keep_bits = name_was_taken_ && old.kind == HostKind::file;
  remove_dead_temporaries(folder_);
  static int serial = 0;
  int error = EEXIST;
  // Only EEXIST leads to another name; any other error ends the loop at once. The serial is shared
  // by all replacements of this run, so two of them at work on one name get different temporaries.
  for (int k = 0; k < TEMPORARY_TRIES && error == EEXIST; ++k) {
    temporary_ = host_temporary_name(name_, serial++);
    error = host_create_new(folder_, temporary_, permissions, file_);
  }
  if (error != 0) {
    temporary_.clear();
    return error;
  }
  if (keep_bits) {
    // The umask took bits away at creation, so the old file's exact bits are set afterwards.
    if (int bits = host_set_permissions(file_, old.permissions)) {
      abandon();
      return bits;
    }
  }
  return 0;
}

int HostReplacement::write_all(const void* data, size_t size) {
  if (!file_.is_open()) return EBADF;
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (failure_ == 0 && size > 0) {
    size_t done = 0;
    int error = host_write(file_, bytes, size, done);
    // A write that moves nothing without an error counts as EIO, or the loop would never end.
    if (error != 0 || done == 0) note_failure(error != 0 ? error : EIO);
    bytes += done;
    size -= done;
  }
  return failure_;
}

void HostReplacement::note_failure(int error) {
  if (failure_ == 0) failure_ = error != 0 ? error : EIO;
}

int HostReplacement::commit() {
  if (!file_.is_open()) return EBADF;
  int error = failure_;
  if (error == 0) error = host_sync(file_);
  // If the name was free at begin and someone has taken it since, this fails with EEXIST and their
  // file stays.
  if (error == 0) error = host_rename_in(folder_, temporary_, folder_, name_, name_was_taken_);
  if (error != 0) {
    abandon();
    return error;
  }
  // The new name lasts a crash only once the folder is on the disk too.
  host_sync(folder_);
  temporary_.clear();
  file_.close();
  folder_.close();
  return 0;
}

// The removal needs folder_, so that closes last. Calling this again, or after a commit, does
// nothing, as the temporary's name is empty by then.
void HostReplacement::abandon() {
  file_.close();
  if (!temporary_.empty() && folder_.is_open()) host_remove_in(folder_, temporary_);
  temporary_.clear();
  folder_.close();
}
