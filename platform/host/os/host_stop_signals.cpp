/*
 * The first signal is stored in g_stop and a byte goes into a pipe, so the program can either ask
 * for the number or sleep on the pipe's read end. A second signal finds the number set, runs the
 * registered undo functions and ends the process from inside the handler.
 */
#include "platform/host/os/host_stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {
constexpr int SIGNAL_STATUS_BASE = 128;
constexpr int MOST_UNDOS = 4;

struct StopSignals {
  volatile sig_atomic_t number = 0;
  int wake[2] = {-1, -1};
  using Undo = void (*)();
  volatile Undo undo[MOST_UNDOS] = {};
};
StopSignals g_stop;

// Only async-signal-safe calls here.
void on_stop_signal(int number) {
  // The write below may change errno while the interrupted code is about to read its own.
  const int saved_errno = errno;
  if (g_stop.number != 0) {
    for (int i = 0; i < MOST_UNDOS; ++i)
      if (StopSignals::Undo undo = g_stop.undo[i]; undo != nullptr) undo();
    host_end_by_signal(number);
  }
  g_stop.number = number;
  if (g_stop.wake[1] >= 0) {
    const char byte = 1;
    // The pipe does not block, so a full one cannot hang the handler; its unread bytes already
    // wake the sleeper.
    ssize_t ignored = write(g_stop.wake[1], &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}
}  // namespace

void host_stop_signals_catch(std::initializer_list<int> extra) {
  if (g_stop.wake[0] < 0 && pipe2(g_stop.wake, O_CLOEXEC | O_NONBLOCK) != 0)
    g_stop.wake[0] = g_stop.wake[1] = -1;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Calls in progress go on: the machine looks at its next safe point.
  action.sa_flags = SA_RESTART;
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(number, &action, nullptr);
  for (int number : extra) sigaction(number, &action, nullptr);
}

int host_stop_signal() { return g_stop.number; }

int host_stop_signal_wake_fd() { return g_stop.wake[0]; }

void host_stop_signals_undo_at_abrupt_end(void (*undo)()) {
  for (int i = 0; i < MOST_UNDOS; ++i) {
    if (g_stop.undo[i] == undo) return;
    if (g_stop.undo[i] == nullptr) {
      g_stop.undo[i] = undo;
      return;
    }
  }
}

void host_end_by_signal(int number) {
  if (number != SIGQUIT) {
    signal(number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, number);
    // A signal is blocked while its handler runs, so without this the raise would stay pending and
    // _exit would come first.
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(number);
  }
  _exit(SIGNAL_STATUS_BASE + number);
}

void host_stop_signals_reset() {
  g_stop.number = 0;
  char drained[64];
  while (g_stop.wake[0] >= 0 && read(g_stop.wake[0], drained, sizeof drained) > 0) {
  }
}
