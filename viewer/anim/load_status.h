#pragma once
#include <cstdint>

// Outcome of loading or probing an animation, and of the other actions whose
// failure the browser reports; the message texts share these codes.
using LoadStatus = uint8_t;
constexpr LoadStatus LOAD_OK = 0;
constexpr LoadStatus LOAD_NOT_FOUND = 1;
constexpr LoadStatus LOAD_UNKNOWN_VERSION = 2;
constexpr LoadStatus LOAD_NO_MEMORY = 3;
constexpr LoadStatus LOAD_FILE_ERROR = 4;
constexpr LoadStatus LOAD_BAD_DRIVE_LETTER = 5;
constexpr LoadStatus LOAD_BAD_DRIVE = 6;
constexpr LoadStatus LOAD_DISK_ERROR = 8;
constexpr LoadStatus LOAD_DEVICE_ERROR = 9;
constexpr LoadStatus LOAD_NEEDS_UPGRADE = 10;
constexpr LoadStatus LOAD_ABORTED = 11;
