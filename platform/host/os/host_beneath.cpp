#include "platform/host/os/host_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "platform/host/os/host_open_flags.h"

#if defined(__linux__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

namespace {

// Far fewer than the kernel allows: a drive folder needs few links in a row.
constexpr int MAX_LINKS = 8;
// The one-step resolver answers EAGAIN when a rename raced it.
constexpr int ONE_STEP_TRIES = 4;
constexpr size_t LINK_TEXT_MAX = 4096;

std::deque<std::string> split(const std::string& path) {
  std::deque<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string piece = path.substr(i, j - i);
    if (!piece.empty() && piece != ".") parts.push_back(piece);
    i = j + 1;
  }
  return parts;
}

// The part of an absolute link target below one of the root's names.
bool below_root(const HostRoot& root, const std::string& target, std::deque<std::string>& rest) {
  std::deque<std::string> pieces = split(target);
  for (const std::string& name : root.names) {
    std::deque<std::string> prefix = split(name);
    if (prefix.size() > pieces.size()) continue;
    bool same = true;
    for (size_t k = 0; k < prefix.size() && same; ++k) same = prefix[k] == pieces[k];
    if (!same) continue;
    rest.assign(pieces.begin() + static_cast<std::ptrdiff_t>(prefix.size()), pieces.end());
    return true;
  }
  return false;
}

int read_link(int folder, const char* name, std::string& text) {
  char buffer[LINK_TEXT_MAX];
  ssize_t n = readlinkat(folder, name, buffer, sizeof buffer);
  if (n < 0) return errno;
  if (static_cast<size_t>(n) >= sizeof buffer) return ENAMETOOLONG;
  text.assign(buffer, static_cast<size_t>(n));
  return 0;
}

int open_here(int folder, const char* name, int flags, HostAccess access, HostFile& out) {
  int fd = openat(folder, name, flags);
  if (fd < 0) return errno;
  HostFile file(fd);
  if (int error = host_settle_opened(file, access)) return error;
  out = std::move(file);
  return 0;
}

int open_in_one_step(const HostRoot& root, const std::string& relative, HostAccess access,
                     HostFile& out) {
#if defined(__linux__) && defined(SYS_openat2)
  struct open_how how {};
  how.flags = static_cast<uint64_t>(host_open_flags(access));
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const char* path = relative.empty() ? "." : relative.c_str();
  for (int tries = 0; tries < ONE_STEP_TRIES; ++tries) {
    long fd = syscall(SYS_openat2, root.folder.descriptor(), path, &how, sizeof how);
    if (fd < 0 && errno == EAGAIN) continue;
    if (fd < 0) return errno;
    HostFile file(static_cast<int>(fd));
    if (int error = host_settle_opened(file, access)) return error;
    out = std::move(file);
    return 0;
  }
  return EAGAIN;
#else
  (void)root, (void)relative, (void)access, (void)out;
  return ENOSYS;
#endif
}

}  // namespace

int host_open_beneath(const HostRoot& root, const std::string& relative, HostAccess access,
                      HostFile& out) {
  int error = open_in_one_step(root, relative, access, out);
  switch (error) {
    case 0:
      return 0;
    case EXDEV:   // a link leads out, or is absolute and may name the root
    case ELOOP:   // too many links for the one-step resolver
    case EAGAIN:  // raced renames every time
    case ENOSYS:  // an older kernel
    case EPERM:   // a sandbox that refuses the call
    case E2BIG:
      return host_open_beneath_by_walk(root, relative, access, out);
    default:
      return error;
  }
}

int host_open_beneath_by_walk(const HostRoot& root, const std::string& relative, HostAccess access,
                              HostFile& out) {
  std::vector<HostFile> folders;  // opened below the root, the innermost last
  auto current = [&] {
    return folders.empty() ? root.folder.descriptor() : folders.back().descriptor();
  };
  std::deque<std::string> todo = split(relative);
  int links = 0;
  while (!todo.empty()) {
    std::string name = todo.front();
    todo.pop_front();
    if (name == "..") {
      if (folders.empty()) return EXDEV;
      folders.pop_back();
      continue;
    }
    bool last = todo.empty();
    HostAccess step = last ? access : HostAccess::look;
    int flags = host_open_flags(step) | O_NOFOLLOW;
    int fd = openat(current(), name.c_str(), flags);
    std::string target;
    if (fd < 0) {
      int error = errno;
      // Without a look-only open a link fails to open; read it instead.
      if ((error != ELOOP && error != EMLINK && error != ENOTDIR) ||
          read_link(current(), name.c_str(), target) != 0)
        return error;
    } else {
      HostFile file(fd);
      struct stat st {};
      if (fstat(fd, &st) != 0) return errno;
      if (S_ISLNK(st.st_mode)) {
        if (int error = read_link(fd, "", target)) return error;
      } else if (!last) {
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
        folders.push_back(std::move(file));
        continue;
      } else {
        if (int error = host_settle_opened(file, access)) return error;
        out = std::move(file);
        return 0;
      }
    }
    if (++links > MAX_LINKS) return ELOOP;
    std::deque<std::string> rest;
    if (!target.empty() && target[0] == '/') {
      if (!below_root(root, target, rest)) return EXDEV;
      folders.clear();
    } else {
      rest = split(target);
    }
    todo.insert(todo.begin(), rest.begin(), rest.end());
  }
  // The path ends at a folder (the root itself, or after "..").
  return open_here(current(), ".", host_open_flags(access), access, out);
}
