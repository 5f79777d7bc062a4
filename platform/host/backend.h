#pragma once
#include "platform/host_only.h"
// What the user sees and types on: a window, a terminal, or nothing.
#include <memory>
#include <string>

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
// The default of an ordinary run: window if a display opens, else terminal
// when standard output is a terminal, else none.
bool window_display_available();
bool stdout_is_terminal();
