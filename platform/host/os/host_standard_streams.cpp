#include "platform/host/os/host_standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void host_open_closed_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one; anything else is not ours to keep.
    int opened = open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}
