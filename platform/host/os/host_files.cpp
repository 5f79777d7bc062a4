/*
 * Wraps the host's file calls so that failures come back as errno values, with 0 for success, and
 * open descriptors travel in HostFile objects. Where a call takes a folder and a name, the name is
 * looked up from the open folder, whatever became of the path that led there. The ways of asking
 * about an entry share info_of, which turns a stat record into a HostInfo. The folder tests answer
 * with a bool, and the path helpers at the end with strings.
 */
#include "platform/host/os/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/host/os/host_open_flags.h"

namespace {

constexpr int TM_YEAR_BASE = 1900;
constexpr int64_t NS_PER_SECOND = 1000000000;

HostLocalTime local_time_of(time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  HostLocalTime out;
  out.year = tm.tm_year + TM_YEAR_BASE;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  return out;
}

// One class alone decides, as in the kernel's check: a file of mode 0466 owned by this user is not
// writable, though its group and others may write.
bool writable_by_me(const struct stat& st) {
  if (st.st_uid == geteuid()) return (st.st_mode & S_IWUSR) != 0;
  if (st.st_gid == getegid()) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

HostInfo info_of(const struct stat& st) {
  HostInfo out;
  if (S_ISREG(st.st_mode))
    out.kind = HostKind::file;
  else if (S_ISDIR(st.st_mode))
    out.kind = HostKind::folder;
  else if (S_ISLNK(st.st_mode))
    out.kind = HostKind::link;
  else
    out.kind = HostKind::other;
  out.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  out.modified = local_time_of(st.st_mtime);
  out.writable = writable_by_me(st);
  out.mine = st.st_uid == geteuid();
  out.permissions = st.st_mode & 07777;
  out.device = static_cast<uint64_t>(st.st_dev);
  out.inode = static_cast<uint64_t>(st.st_ino);
  out.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * NS_PER_SECOND + st.st_mtim.tv_nsec;
  out.changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * NS_PER_SECOND + st.st_ctim.tv_nsec;
  return out;
}

// Must wrap the call directly, before anything else can change errno.
int answer(int result) { return result == 0 ? 0 : errno; }

}  // namespace

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

void HostFile::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  // A second close then does nothing, rather than closing a number the system has since given to
  // another file.
  descriptor_ = -1;
}

int host_open_folder(const std::string& path, HostFile& out) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  out = HostFile(fd);
  return 0;
}

int host_open_in(const HostFile& folder, const std::string& name, HostAccess access, bool follow,
                 HostFile& out) {
  int flags = host_open_flags(access) | (follow ? 0 : O_NOFOLLOW);
  int fd = openat(folder.descriptor(), name.c_str(), flags);
  if (fd < 0) return errno;
  // Held locally until it is settled, so on an error `out` keeps what it had.
  HostFile file(fd);
  if (int error = host_settle_opened(file, access)) return error;
  out = std::move(file);
  return 0;
}

int host_duplicate(const HostFile& file, HostFile& out) {
  // The copy shares its file position with the original, so a seek through one moves both.
  int fd = fcntl(file.descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return errno;
  out = HostFile(fd);
  return 0;
}

int host_info(const HostFile& file, HostInfo& out) {
  struct stat st {};
  if (fstat(file.descriptor(), &st) != 0) return errno;
  out = info_of(st);
  return 0;
}

int host_info_in(const HostFile& folder, const std::string& name, bool follow, HostInfo& out) {
  struct stat st {};
  if (fstatat(folder.descriptor(), name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return errno;
  out = info_of(st);
  return 0;
}

int host_info_of_path(const std::string& path, HostInfo& out) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno;
  out = info_of(st);
  return 0;
}

bool host_folder_usable(const HostFile& folder) {
  // Read permission lists the names and search permission reaches the entries, so both are
  // required.
  return faccessat(folder.descriptor(), ".", R_OK | X_OK, 0) == 0;
}

bool host_folder_writable(const HostFile& folder) {
  return faccessat(folder.descriptor(), ".", W_OK, AT_EACCESS) == 0;
}

bool host_folder_present(const HostFile& folder) {
  struct stat st {};
  // An open descriptor outlives the folder's removal, but the link count then drops to 0.
  return fstat(folder.descriptor(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink > 0;
}

int host_read(const HostFile& file, void* out, size_t count, size_t& done) {
  done = 0;
  for (;;) {
    ssize_t n = read(file.descriptor(), out, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // May be less than `count`; with a nonzero `count`, 0 means the end of the file.
    done = static_cast<size_t>(n);
    return 0;
  }
}

int host_write(const HostFile& file, const void* data, size_t count, size_t& done) {
  done = 0;
  for (;;) {
    ssize_t n = write(file.descriptor(), data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done = static_cast<size_t>(n);
    return 0;
  }
}

int host_position(const HostFile& file, uint64_t& position) {
  off_t at = lseek(file.descriptor(), 0, SEEK_CUR);
  if (at < 0) return errno;
  position = static_cast<uint64_t>(at);
  return 0;
}

int host_seek(const HostFile& file, uint64_t position) {
  return lseek(file.descriptor(), static_cast<off_t>(position), SEEK_SET) < 0 ? errno : 0;
}

int host_truncate(const HostFile& file, uint64_t length) {
  return answer(ftruncate(file.descriptor(), static_cast<off_t>(length)));
}

int host_sync(const HostFile& file) {
  for (;;) {
    if (fsync(file.descriptor()) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int host_set_permissions(const HostFile& file, uint32_t permissions) {
  return answer(fchmod(file.descriptor(), static_cast<mode_t>(permissions)));
}

int host_list(const HostFile& folder, std::vector<std::string>& names) {
  names.clear();
  // The listing reads its own descriptor: the folder's position stays.
  int fd = openat(folder.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // On success the stream owns `fd` and closedir closes it; only the failure branch closes it by
  // hand.
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    int error = errno;
    ::close(fd);
    return error;
  }
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // cleared again after each entry, since storing the name may change it.
  errno = 0;
  while (struct dirent* d = readdir(dir)) {
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
      names.emplace_back(d->d_name);
    errno = 0;
  }
  int error = errno;
  closedir(dir);
  return error;
}

int host_create_new(const HostFile& folder, const std::string& name, uint32_t permissions,
                    HostFile& out) {
  // O_EXCL fails with EEXIST if the name is taken, even by a link that leads nowhere. The
  // process's umask may take bits from `permissions`.
  int fd = openat(folder.descriptor(), name.c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                  static_cast<mode_t>(permissions));
  if (fd < 0) return errno;
  out = HostFile(fd);
  return 0;
}

int host_rename_in(const HostFile& from_folder, const std::string& from_name,
                   const HostFile& to_folder, const std::string& to_name, bool replace) {
  int from = from_folder.descriptor(), to = to_folder.descriptor();
  if (replace) return answer(renameat(from, from_name.c_str(), to, to_name.c_str()));
#ifdef RENAME_NOREPLACE
  if (renameat2(from, from_name.c_str(), to, to_name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two mean that the file system or kernel lacks the flag; other errors, such as EEXIST,
  // are the answer.
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  // Without the no-replace rename a hard link refuses a taken name as well;
  // a file system without links gets a check and a rename.
  if (linkat(from, from_name.c_str(), to, to_name.c_str(), 0) == 0)
    return answer(unlinkat(from, from_name.c_str(), 0));
  if (errno == EEXIST) return EEXIST;
  struct stat st {};
  // Not following links lets a link that leads nowhere count as taken.
  if (fstatat(to, to_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return answer(renameat(from, from_name.c_str(), to, to_name.c_str()));
}

int host_remove_in(const HostFile& folder, const std::string& name) {
  return answer(unlinkat(folder.descriptor(), name.c_str(), 0));
}

// Judges by permissions whether host_remove_in may remove the entry, without removing anything.
// The right to remove comes from the folder, not from the entry's own mode, so a read-only file
// can pass.
int host_removable_in(const HostFile& folder, const std::string& name) {
  struct stat place {
  }, entry{};
  if (fstat(folder.descriptor(), &place) != 0) return errno;
  if (fstatat(folder.descriptor(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (faccessat(folder.descriptor(), ".", W_OK | X_OK, AT_EACCESS) != 0) return errno;
  const uid_t me = geteuid();
  // In a sticky folder, such as one of mode 1777, only the entry's owner, the folder's owner or
  // root may remove an entry.
  if ((place.st_mode & S_ISVTX) && me != 0 && entry.st_uid != me && place.st_uid != me)
    return EPERM;
  return 0;
}

int host_make_folders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return error ? error.value() : 0;
}

std::string host_real_path(const std::string& path) {
  char real[PATH_MAX];
  // realpath needs the whole path to exist; otherwise the answer is empty.
  return realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

std::string host_current_folder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

std::string host_path_folder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/a" gives "/", and "/a/b" gives "/a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string host_path_name(const std::string& path) {
  size_t slash = path.rfind('/');
  // "/a/b" gives "b"; a path that ends in a slash gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
