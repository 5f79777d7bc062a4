#pragma once
// The first picture of a film as the viewer shows it: the viewer's own
// loader, title sequence and player run over the cut-down film on a fresh
// virtual PC in simulated time, and the screen is taken as the display
// shows it (colours through the DAC).
#include <cstdint>
#include <string>
#include <vector>

struct ScreenPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row
};

// `film` is a version 3 film (first_picture_film's); `work_folder` an empty
// folder of our own, where it is put for the virtual PC to read.
bool play_first_picture(const std::string& film, const std::string& work_folder, ScreenPicture& out,
                        std::string& error);
