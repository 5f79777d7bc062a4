#pragma once
#include "platform/host_only.h"
// What the user sees and types on: a window, a terminal, or nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/os/host_clock.h"
#include "platform/host/picture_scaler.h"

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // Called at machine-time intervals (each vertical retrace): takes host
  // input into the keyboard buffer and shows the screen if it changed.
  virtual void pump() = 0;
  // True when a person can still type (the machine must not switch off for
  // want of script input).
  virtual bool interactive() const = 0;
  // Whether the backend can sleep until its own input comes; then the
  // frame pump leaves it alone while nothing changes (see FramePumpIdle).
  virtual bool waits_for_input() const { return false; }
  // The screen holds nothing this backend has not shown.
  virtual bool nothing_to_show() { return false; }
  // Sleeps to the host monotonic time `until_ns` or less; true when input
  // came or waits to be taken.
  virtual bool wait_for_input(int64_t until_ns) {
    host_sleep_until(until_ns);
    return false;
  }
  // A fact of the start the user should see where they look (no audio
  // device): the window shows it on its title for a while; the others say
  // it on standard error (see platform_main).
  virtual void notice(const std::string&) {}
  // Leaves the host as it was found (terminal modes, window closed).
  virtual void shutdown() = 0;
};

enum class DisplayKind { WINDOW, TERMINAL, NONE };
// How the terminal shows mode 13h: asked of the terminal, or as told.
enum class TerminalGraphics { AUTO, KITTY, SIXEL, BLOCKS };

// nullptr with a one-line reason in `error` when the backend cannot start.
std::unique_ptr<DisplayBackend> make_window_backend(const char* title, ScaleMethod method,
                                                    std::string* error);
std::unique_ptr<DisplayBackend> make_terminal_backend(TerminalGraphics graphics,
                                                      std::string* error);
std::unique_ptr<DisplayBackend> make_none_backend();
// A window can be opened on the display the environment names (asked once).
bool window_display_available();
bool stdout_is_terminal();
