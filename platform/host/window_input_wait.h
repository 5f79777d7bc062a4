#pragma once
#include "platform/host_only.h"
// Sleeping until the window's input comes or a deadline, in one host sleep
// to the nanosecond: on X11 on the display connection itself, elsewhere
// through SDL's own wait (whole milliseconds, the rest slept exactly).
#include <SDL.h>

#include <cstdint>

class WindowInputWait {
 public:
  // Finds how the window's display is reached.
  void attach(SDL_Window* window);
  // Sleeps to the host monotonic `until_ns` or less; true when input came
  // or waits to be taken.
  bool wait(int64_t until_ns) const;

 private:
  bool wait_on_connection(int64_t until_ns) const;
  bool wait_through_sdl(int64_t until_ns) const;

  void* x11_display_ = nullptr;
};
