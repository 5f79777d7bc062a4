#pragma once
// The built programs run as a user would, and what their screens and dumps
// should show.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/e2e/host_files.h"
#include "tests/support/e2e/process.h"
#include "tests/support/e2e/temp_folder.h"
#include "tests/support/e2e/window_probe.h"
#include "tools/zmwriter/zm_writer.h"

// Path of a program of the build tree (zmview, zm-conv, zmconv12).
std::string built_program(const std::string& name);

// Cells `first` (1-based) to `first` + `count` - 1 of a dump-text row.
std::string cells(const std::string& row, int first, int count);
// The attributes of a dump-attr file, [row][column], 0-based.
std::vector<std::vector<int>> attributes(const std::string& dump);

// A browser entry as listed: the name padded to 9, the size in K (or Mb),
// padded to the 16 cells of the entry's band.
std::string listed_file(const std::string& name, uint64_t bytes);
std::string listed_directory(const std::string& name);

// A 6-bit DAC value as the dumps and the window show it.
inline uint8_t dac_to_8bit(uint8_t v) { return static_cast<uint8_t>(v * 4 + v / 16); }
// Colour `index` of a 768-byte palette as 0xRRGGBB.
uint32_t palette_rgb(const zmw::Bytes& palette, uint8_t index);
// The "r g b" lines of a dump-dac of `palette`.
std::string dac_lines(const zmw::Bytes& palette);

// Two pictures in turn for ever; with `keys_off` the film ignores its keys
// as well, so only the host can end it.
zmw::AnimationV3 endless_film(bool keys_off);
// Writes at `path` the endless film with a clip the card plays over and over.
void write_endless_sounding_film(const std::string& path, bool keys_off);

// A 320 x 200 screen of colour indices that pictures are drawn onto centred,
// as an animation starts (nothing moved or placed yet).
struct Screen13 {
  static constexpr int WIDTH = 320, HEIGHT = 200;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t{WIDTH} * HEIGHT, 0);
  void draw_centred(const zmw::Picture& p);
};
// Pixels of `image` (320 x 200) that differ from `screen` through `palette`;
// -1 if the image has another size.
int pixels_differing(const RgbImage& image, const Screen13& screen, const zmw::Bytes& palette);
