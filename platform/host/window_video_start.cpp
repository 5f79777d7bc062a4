#include "platform/host/window_video_start.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/host/os/host_clock.h"
#include "platform/host/window_display_loss.h"

namespace {
constexpr int64_t NS_PER_MILLISECOND = 1000 * 1000;
// The pauses before each new try: under a second in all, so a display
// that is gone is soon said (or the terminal taken instead).
constexpr int RETRY_PAUSES_MS[] = {50, 100, 200, 400};

bool variable_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The drivers that show a window on the display the variables name.
bool driver_shows_window(const char* driver) {
  if (driver == nullptr) return false;
  return (std::strcmp(driver, "x11") == 0 && variable_set("DISPLAY")) ||
         (std::strcmp(driver, "wayland") == 0 && variable_set("WAYLAND_DISPLAY"));
}

// Only those drivers are tried (unless SDL_VIDEODRIVER names others), in
// SDL's own order: no message of another one's, no stand-in.
void name_drivers() {
  const char* drivers = variable_set("DISPLAY") && variable_set("WAYLAND_DISPLAY") ? "x11,wayland"
                        : variable_set("DISPLAY")                                  ? "x11"
                                                                                   : "wayland";
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers, SDL_HINT_DEFAULT);
}

bool try_video(std::string& reason) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    reason = SDL_GetError();
    return false;
  }
  if (driver_shows_window(SDL_GetCurrentVideoDriver())) return true;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  reason = "the display refused the connection";
  return false;
}
}  // namespace

bool window_display_named() { return variable_set("DISPLAY") || variable_set("WAYLAND_DISPLAY"); }

bool window_video_start(std::string* error) {
  if (!window_display_named()) {
    if (error) *error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  name_drivers();
  std::string reason;
  bool started = try_video(reason);
  for (int pause_ms : RETRY_PAUSES_MS) {
    if (started) break;
    host_sleep_until(host_monotonic_ns() + pause_ms * NS_PER_MILLISECOND);
    started = try_video(reason);
  }
  if (!started) {
    if (error) *error = "cannot open a window on the display: " + reason;
    return false;
  }
  window_watch_display_loss();
  return true;
}
