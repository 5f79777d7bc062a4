/*
 * Relays X connections from a loopback TCP port to a display's Unix socket and hangs up on the
 * ones a callback picks. start() opens the port and runs serve() on its own thread, which accepts
 * clients and gives each one passed on two pass_through() threads. Those threads only shut sockets
 * down; the descriptors stay open until stop() closes them. The lists of threads and descriptors
 * have no lock: serve() alone fills them, and stop() touches them only after joining it.
 */
#include "tests/support/e2e/display_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {
// X servers listen on TCP port 6000 + display number.
constexpr int X_TCP_PORT_BASE = 6000;
constexpr size_t CHUNK_BYTES = 65536;

int connect_unix(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the zeroed field holds keeps the path terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// write() may take only part of the data, so it is repeated until all is gone or it fails.
bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// One way of a connection, until either end closes; then both ends are
// shut, which ends the other way too.
void pass_through(int from, int to) {
  std::vector<char> chunk(CHUNK_BYTES);
  for (;;) {
    ssize_t n = read(from, chunk.data(), chunk.size());
    if (n <= 0 || !write_all(to, chunk.data(), static_cast<size_t>(n))) break;
  }
  shutdown(from, SHUT_RDWR);
  shutdown(to, SHUT_RDWR);
}
}  // namespace

bool RefusingDisplayProxy::start(const std::string& target) {
  // `target` must end in the bare display number: ":99" gives /tmp/.X11-unix/X99.
  socket_path_ = "/tmp/.X11-unix/X" + target.substr(target.find(':') + 1);
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0 || pipe2(wake_, O_CLOEXEC) != 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // A free port the system picks; its display number follows from it.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, SOMAXCONN) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return false;
  int port = ntohs(address.sin_port);
  // The display number is the port less 6000, so port 43217 becomes display 37217; a port of 6000
  // or below gives no usable number. What a failed start() opened stays in the members for stop()
  // to close.
  if (port <= X_TCP_PORT_BASE) return false;
  name_ = "127.0.0.1:" + std::to_string(port - X_TCP_PORT_BASE);
  thread_ = std::thread([this] { serve(); });
  return true;
}

void RefusingDisplayProxy::stop() {
  if (thread_.joinable()) {
    char wake = 0;
    // The byte makes poll() in serve() return, which would otherwise wait without a time limit.
    write_all(wake_[1], &wake, 1);
    thread_.join();
  }
  // Shutting the sockets down ends reads that are blocked, so the joins can finish. Closing has to
  // wait until after the joins, or a thread could use a descriptor number already given to
  // something else.
  for (int fd : passing_fds_) shutdown(fd, SHUT_RDWR);
  for (std::thread& t : passing_) t.join();
  passing_.clear();
  for (int fd : passing_fds_) close(fd);
  passing_fds_.clear();
  for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void RefusingDisplayProxy::serve() {
  for (;;) {
    pollfd fds[] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // The wake pipe is looked at before the listener, so a waiting client cannot delay the stop.
    if (fds[0].revents != 0) break;
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    int n = ++connections_;
    // `refuse_` runs on this thread, not on the caller's. A display that cannot be reached looks
    // to the client like a refusal.
    int server = refuse_(n) ? -1 : connect_unix(socket_path_);
    if (server < 0) {
      close(client);
      continue;
    }
    passing_fds_.insert(passing_fds_.end(), {client, server});
    passing_.emplace_back(pass_through, client, server);
    passing_.emplace_back(pass_through, server, client);
  }
}
