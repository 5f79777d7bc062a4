/*
 * Turns a requested access into open flags, then vets the descriptor that such an open gave.
 */
#include "platform/host/os/host_open_flags.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

int host_open_flags(HostAccess access) {
  constexpr int COMMON = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  switch (access) {
    case HostAccess::read:
      return O_RDONLY | COMMON;
    case HostAccess::write:
      return O_WRONLY | COMMON;
    case HostAccess::read_write:
      return O_RDWR | COMMON;
    case HostAccess::look:
    default:
#ifdef O_PATH
      return O_PATH | O_CLOEXEC;
#else
      return O_RDONLY | COMMON;
#endif
  }
}

int host_settle_opened(HostFile& file, HostAccess access) {
  // A look may hold an O_PATH descriptor, on which F_SETFL would fail with EBADF.
  if (access == HostAccess::look) return 0;
  struct stat st {};
  if (fstat(file.descriptor(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    file.close();
    return EACCES;
  }
  int flags = fcntl(file.descriptor(), F_GETFL);
  if (flags < 0 || fcntl(file.descriptor(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // The close may overwrite errno, so the cause is saved before it.
    int error = errno;
    file.close();
    return error;
  }
  return 0;
}
