#pragma once
// The thumbnail written as a PNG under a hidden temporary name beside the
// output, then renamed over it: the output is whole or not there, and a link
// in its place is replaced, never followed.
#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

// Where the temporary file stands while it is written, so a time limit or a
// signal that strikes can remove it (async-signal-safe to read: set once the
// file exists, cleared after the rename; one a kill leaves is removed by the
// next write in that folder).
const char* png_output_pending();

// Holds off the signals that end a run while it lives, so a temporary is
// never made without being noted where their handler looks.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

bool write_png_atomically(const std::string& path, const std::vector<uint32_t>& pixels, int width,
                          int height, std::string& error);
