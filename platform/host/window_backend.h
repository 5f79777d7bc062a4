#pragma once
#include "platform/host_only.h"
// The window backend's picture size: both display modes are shown at 4:3 on
// this logical screen, letterboxed in the window.
constexpr int WINDOW_LOGICAL_WIDTH = 640;
constexpr int WINDOW_LOGICAL_HEIGHT = 480;
