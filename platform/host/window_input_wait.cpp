#include "platform/host/window_input_wait.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/host/os/host_clock.h"
#include "platform/host/os/host_stop_signals.h"

namespace {
constexpr int64_t NS_PER_MILLISECOND = 1000 * 1000;
constexpr int64_t NS_PER_SECOND = 1000 * NS_PER_MILLISECOND;
}  // namespace

void WindowInputWait::attach(SDL_Window* window) {
  x11_display_ = nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
    x11_display_ = info.info.x11.display;
#else
  (void)window;
#endif
}

bool WindowInputWait::wait(int64_t until_ns) const {
  // Events SDL already holds (its own, or pushed) are input now.
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  return x11_display_ != nullptr ? wait_on_connection(until_ns) : wait_through_sdl(until_ns);
}

bool WindowInputWait::wait_on_connection(int64_t until_ns) const {
#if defined(SDL_VIDEO_DRIVER_X11)
  auto* display = static_cast<Display*>(x11_display_);
  // Events read off the connection earlier (while a picture was sent) wait
  // in the library, where no poll sees them.
  if (XEventsQueued(display, QueuedAfterReading) > 0) return true;
  // A signal that asks us to end wakes the wait as input does.
  pollfd waited[] = {{ConnectionNumber(display), POLLIN, 0},
                     {host_stop_signal_wake_fd(), POLLIN, 0}};
  for (;;) {
    int64_t left = until_ns - host_monotonic_ns();
    if (left <= 0) return false;
    timespec timeout{static_cast<time_t>(left / NS_PER_SECOND),
                     static_cast<long>(left % NS_PER_SECOND)};
    int ready = ppoll(waited, 2, &timeout, nullptr);
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno == EINTR) return true;
    // A failing poll is slept through rather than spun on.
    host_sleep_until(until_ns);
    return false;
  }
#else
  return wait_through_sdl(until_ns);
#endif
}

bool WindowInputWait::wait_through_sdl(int64_t until_ns) const {
  // SDL waits in whole milliseconds: the last of them is slept exactly.
  for (;;) {
    if (host_stop_signal() != 0) return true;
    int64_t left = until_ns - host_monotonic_ns();
    if (left <= 2 * NS_PER_MILLISECOND) {
      host_sleep_until(until_ns);
      return false;
    }
    int64_t ms = std::min<int64_t>(left / NS_PER_MILLISECOND - 1, INT_MAX);
    if (SDL_WaitEventTimeout(nullptr, static_cast<int>(ms)) == 1) return true;
  }
}
