#pragma once
// Running the built programs as a user would: a working folder, extra
// environment, separate standard output and error, and a time limit so a
// program that hangs fails its test instead of the suite.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/host/host_e2e.h"
#include "tests/support/zm_writer.h"

// A fresh folder, removed at the end, whose name fits 8.3: the DOS alias of
// a longer name can change while the program runs, when folders of similar
// names come and go beside it (other tests running at the same time).
class FilmFolder {
 public:
  FilmFolder();
  ~FilmFolder();
  FilmFolder(const FilmFolder&) = delete;
  FilmFolder& operator=(const FilmFolder&) = delete;
  std::string path(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
};

// Path of a program of the build tree (zmview, zm-conv, zmconv12).
std::string built_program(const std::string& name);

struct RunResult {
  int status = -1;  // exit status, 128 + signal, -1 if killed for taking too long
  std::string out;
  std::string err;
};

// Runs `program` with `args` in `folder`, with `env` (NAME=value) added to
// the environment and standard input from /dev/null.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, const std::vector<std::string>& env = {},
                      double seconds = 20);

void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
bool make_folder(const std::string& path);
bool move_file(const std::string& from, const std::string& to);
// Grows (with zeros) or cuts a file to `bytes`.
bool resize_file(const std::string& path, uint64_t bytes);

// The lines of `text`, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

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

// A 320 x 200 screen of colour indices that pictures are drawn onto centred,
// as an animation starts (nothing moved or placed yet).
struct Screen13 {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(320 * 200, 0);
  void draw_centred(const zmw::Picture& p);
};
// Pixels of `image` (320 x 200) that differ from `screen` through `palette`;
// -1 if the image has another size.
int pixels_differing(const RgbImage& image, const Screen13& screen, const zmw::Bytes& palette);
