#include "platform/host/terminal_session.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/devices/vga.h"
#include "platform/host/os/host_stop_signals.h"
#include "platform/host/terminal_pictures.h"
#include "platform/host/terminal_screen.h"
#include "platform/machine/memory.h"

TerminalSession g_terminal;

namespace {
constexpr char ENTER_SEQUENCE[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[2J";
constexpr char LEAVE_SEQUENCE[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// How long a terminal that stopped taking output gets before we give up on it.
constexpr int OUTPUT_STALL_MS = 1000;

// What must be undone; plain data, since a signal handler reads it.
bool blank(uint8_t c) { return c == ' ' || c == 0; }
}  // namespace

// Only async-signal-safe calls from here to the handlers.
void terminal_write_all(const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the terminal non-blocking: half a sequence must not be lost.
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      if (poll(&p, 1, OUTPUT_STALL_MS) > 0) continue;
    }
    if (n <= 0) return;  // the terminal is gone
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void terminal_restore() {
  if (!g_terminal.active) return;
  g_terminal.active = 0;
  if (g_terminal.kitty_pictures) terminal_write_all(KITTY_DELETE_ALL, sizeof KITTY_DELETE_ALL - 1);
  g_terminal.kitty_pictures = 0;
  terminal_write_all(LEAVE_SEQUENCE, sizeof LEAVE_SEQUENCE - 1);
  if (g_terminal.raw_input) tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal.saved);
}

namespace {
void on_signal(int signal_number) {
  terminal_restore();
  // Die of the signal as we would have without a handler.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Stopped from outside (job control): the shell gets the terminal back while
// we wait, and once we go on it is ours again and drawn anew.
void on_stop(int) {
  int saved_errno = errno;
  bool was_active = g_terminal.active != 0;
  terminal_restore();
  struct sigaction stop {
  }, ours{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // returns after SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  if (was_active) {
    terminal_enter();
    g_terminal.redraw = 1;
  }
  errno = saved_errno;
}

void on_terminate() {
  terminal_restore();
  if (g_terminal.previous_terminate) g_terminal.previous_terminate();
  std::abort();
}
}  // namespace

void terminal_install_handlers() {
  if (g_terminal.handlers_installed) return;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < SIGNAL_COUNT; ++i) {
    sigaction(RESTORING_SIGNALS[i], &action, &g_terminal.previous[i]);
  }
  struct sigaction stop_action {};
  stop_action.sa_handler = on_stop;
  sigemptyset(&stop_action.sa_mask);
  sigaction(SIGTSTP, &stop_action, &g_terminal.previous_stop);
  g_terminal.previous_terminate = std::set_terminate(on_terminate);
  host_stop_signals_undo_at_abrupt_end(terminal_restore);
  if (!g_terminal.atexit_registered) {
    std::atexit(terminal_restore);
    g_terminal.atexit_registered = true;
  }
  g_terminal.handlers_installed = true;
}

void terminal_remove_handlers() {
  if (!g_terminal.handlers_installed) return;
  for (int i = 0; i < SIGNAL_COUNT; ++i) {
    sigaction(RESTORING_SIGNALS[i], &g_terminal.previous[i], nullptr);
  }
  sigaction(SIGTSTP, &g_terminal.previous_stop, nullptr);
  std::set_terminate(g_terminal.previous_terminate);
  g_terminal.handlers_installed = false;
}

void terminal_enter() {
  if (g_terminal.raw_input) tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal.raw);
  g_terminal.active = 1;
  terminal_write_all(ENTER_SEQUENCE, sizeof ENTER_SEQUENCE - 1);
}

// A child program (the user's shell) gets the terminal as we found it, and
// the screen is drawn anew once it is ours again.

// The shell starts below what the program left on the plain text screen
// (its banner), as it would on the PC; an installed program starts on a
// clean hand-over and draws for itself.
void terminal_before_child(bool shell) {
  bool was_active = g_terminal.active != 0;
  terminal_restore();
  if (shell && was_active && vga_state().mode == VideoMode::TEXT_80X25) {
    std::string lines = terminal_final_screen_lines();
    terminal_write_all(lines.data(), lines.size());
  }
}

void terminal_after_child(bool) {
  if (g_terminal.active) return;
  terminal_enter();
  g_terminal.redraw = 1;
}

termios terminal_raw_modes(const termios& from) {
  termios t = from;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  // No ISIG: Ctrl+C and Ctrl+Break are the program's keys, not our signals.
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return t;
}

// The text screen as plain lines, for the terminal's normal screen: up to
// the last written row, and at least up to the line above the cursor.
std::string terminal_final_screen_lines() {
  const uint8_t* text = mem_at(FarPtr{TEXT_SEGMENT, 0});
  int last = -1;
  for (int y = 0; y < TEXT_ROWS; ++y) {
    for (int x = 0; x < TEXT_COLUMNS; ++x) {
      if (!blank(text[(y * TEXT_COLUMNS + x) * TEXT_CELL_BYTES])) last = y;
    }
  }
  std::string out;
  if (last < 0) return out;
  int end = vga_state().cursor_row - 1;
  if (end < last) end = last;
  if (end >= TEXT_ROWS) end = TEXT_ROWS - 1;
  for (int y = 0; y <= end; ++y) {
    int length = TEXT_COLUMNS;
    while (length > 0 && blank(text[(y * TEXT_COLUMNS + length - 1) * TEXT_CELL_BYTES])) {
      --length;
    }
    for (int x = 0; x < length; ++x) {
      terminal_append_character(out, text[(y * TEXT_COLUMNS + x) * TEXT_CELL_BYTES]);
    }
    out += "\r\n";
  }
  return out;
}
