#include "platform/host/os/host_replace.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Names tried for the temporary before giving up: others may hold some.
constexpr int TEMPORARY_TRIES = 64;

std::string temporary_name(const std::string& name, int attempt) {
  return "." + name + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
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
  static int serial = 0;
  int error = EEXIST;
  for (int k = 0; k < TEMPORARY_TRIES && error == EEXIST; ++k) {
    temporary_ = temporary_name(name_, serial++);
    error = host_create_new(folder_, temporary_, permissions, file_);
  }
  if (error != 0) {
    temporary_.clear();
    return error;
  }
  if (keep_bits) {
    if (int bits = host_set_permissions(file_, old.permissions)) {
      abandon();
      return bits;
    }
  }
  return 0;
}

void HostReplacement::note_failure(int error) {
  if (failure_ == 0) failure_ = error != 0 ? error : EIO;
}

int HostReplacement::commit() {
  if (!file_.is_open()) return EBADF;
  int error = failure_;
  if (error == 0) error = host_sync(file_);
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

void HostReplacement::abandon() {
  file_.close();
  if (!temporary_.empty() && folder_.is_open()) host_remove_in(folder_, temporary_);
  temporary_.clear();
  folder_.close();
}
