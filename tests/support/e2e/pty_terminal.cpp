/*
 * Runs a program as the leader of its own session on a pseudo terminal whose master side the test
 * holds. Output is gathered only while wait_for() or wait_exit() runs, both of which read in short
 * slices into one growing buffer. pid_ is above 0 only while there is a child to signal or reap.
 */
#include "tests/support/e2e/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {
constexpr int READ_SLICE_MS = 20;
constexpr size_t READ_BYTES = 65536;
constexpr int EXIT_EXEC_FAILED = 127;
constexpr int SIGNAL_STATUS_BASE = 128;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

PtyTerminal::~PtyTerminal() {
  if (pid_ > 0) {
    // The child's setsid() made its pid the group's number too, so the negative pid reaches its
    // whole process group. The waitpid() then reaps the child, which would otherwise stay a
    // zombie.
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtyTerminal::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const std::string& folder, int columns, int rows) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
  const char* slave_name = ptsname(master_);
  if (slave_name == nullptr) return false;
  // Copied at once, because ptsname() returns storage that a later call may overwrite.
  std::string slave_path = slave_name;
  // The program is named from here, before the child changes folder.
  std::vector<std::string> args_in = argv;
  if (!args_in.empty() && !args_in[0].empty() && args_in[0][0] != '/') {
    char* here = getcwd(nullptr, 0);
    if (here != nullptr) {
      args_in[0] = std::string(here) + "/" + args_in[0];
      free(here);
    }
  }
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // A new session has no controlling terminal, which TIOCSCTTY needs in order to give it this
    // one.
    setsid();
    int slave = open(slave_path.c_str(), O_RDWR);
    if (slave < 0) _exit(EXIT_EXEC_FAILED);
    ioctl(slave, TIOCSCTTY, 0);
    // Set before execv(), so the program's first size query already gets the asked columns and
    // rows.
    ioctl(slave, TIOCSWINSZ, &size);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    // A slave that itself got number 0, 1 or 2 is one of the standard streams and must stay open.
    if (slave > STDERR_FILENO) close(slave);
    close(master_);
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(EXIT_EXEC_FAILED);
    // putenv() keeps the pointer it is given, hence the copy that is not freed.
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : args_in) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(EXIT_EXEC_FAILED);
  }
  return true;
}

void PtyTerminal::signal(int number) const {
  if (pid_ > 0) kill(pid_, number);
}

void PtyTerminal::read_some(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char buffer[READ_BYTES];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n > 0) output_.append(buffer, static_cast<size_t>(n));
}

bool PtyTerminal::wait_for(const std::string& text, double seconds, size_t from) {
  auto start = std::chrono::steady_clock::now();
  // The whole buffer past `from` is searched again after each read, so a text split over two reads
  // is found.
  while (output_.find(text, from) == std::string::npos) {
    if (seconds_since(start) > seconds) return false;
    read_some(READ_SLICE_MS);
  }
  return true;
}

void PtyTerminal::write(const std::string& bytes) const {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

int PtyTerminal::wait_exit(double seconds) {
  auto start = std::chrono::steady_clock::now();
  while (pid_ > 0) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Once reaped, the number may be reused by another process; -1 keeps signal() and the
      // destructor away from it.
      pid_ = -1;
      read_some(0);
      // A program ended by SIGKILL, signal 9, gives 128 + 9 = 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : SIGNAL_STATUS_BASE + WTERMSIG(status);
    }
    if (seconds_since(start) > seconds) return -1;
    // Keep the terminal drained, so the program never blocks on output.
    read_some(READ_SLICE_MS);
  }
  return -1;
}
