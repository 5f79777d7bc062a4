#pragma once
#include "platform/host_only.h"
// The terminal as this process holds it: the alternate screen in raw mode
// with the cursor hidden, put back as it was on every way out (signals,
// uncaught exceptions, a stop from the shell, a child program that shares
// the terminal).
#include <termios.h>

#include <csignal>
#include <cstddef>
#include <exception>
#include <string>

// The signals that ask us to end are the stop signals' (host_stop_signals.h):
// the terminal is put back on the way out, or by them when the end is abrupt.
inline constexpr int RESTORING_SIGNALS[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE};
constexpr int SIGNAL_COUNT = sizeof RESTORING_SIGNALS / sizeof RESTORING_SIGNALS[0];

// What must be undone; plain data, since a signal handler reads it.
struct TerminalSession {
  volatile sig_atomic_t active = 0;
  bool keep_final_screen = false;
  bool raw_input = false;  // standard input is the terminal, in raw mode
  termios saved{};
  termios raw{};
  bool handlers_installed = false;
  struct sigaction previous[SIGNAL_COUNT] {};
  struct sigaction previous_stop {};
  std::terminate_handler previous_terminate = nullptr;
  bool atexit_registered = false;
  volatile sig_atomic_t redraw = 0;          // someone else wrote to the terminal
  volatile sig_atomic_t kitty_pictures = 0;  // pictures of ours may be on screen
};

extern TerminalSession g_terminal;

// Only async-signal-safe calls in these two: a signal handler uses them.
void terminal_write_all(const char* data, size_t length);
void terminal_restore();
// Raw mode (when standard input is the terminal) and the alternate screen.
void terminal_enter();
void terminal_install_handlers();
void terminal_remove_handlers();
// The DOS child-program hooks: the terminal as found for the child, ours
// again (and drawn anew) after it.
void terminal_before_child(bool shell);
void terminal_after_child(bool shell);
termios terminal_raw_modes(const termios& from);
// The text screen as plain lines, for the terminal's normal screen: up to
// the last written row, and at least up to the line above the cursor.
std::string terminal_final_screen_lines();
