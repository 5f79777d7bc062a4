#pragma once
#include "platform/host_only.h"
// The window backend's sizes: the smallest window, which keeps every row
// and column of both display pictures, and the share of the desktop that
// the first window takes at most.
constexpr int WINDOW_MIN_WIDTH = 640;
constexpr int WINDOW_MIN_HEIGHT = 480;
constexpr int WINDOW_DESKTOP_PERCENT = 80;

struct WindowSize {
  int width, height;
  bool operator==(const WindowSize&) const = default;
};
// The first window on a desktop of that size: the largest 4:3 size (whole
// steps of 4 x 3) within its share of the desktop, never below the minimum.
WindowSize window_first_size(int desktop_width, int desktop_height);

// Each picture the window puts on the screen, as it is handed over; for
// the benchmarks and tests that time what reaches the screen.
using WindowPresentObserver = void (*)(void* context);
void window_observe_presents(WindowPresentObserver observer, void* context);
// "gpu" or "surface" once a window is open, else "".
const char* window_present_path();
