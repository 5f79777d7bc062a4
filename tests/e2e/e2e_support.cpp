/*
 * Helpers that locate the built programs, cut up their text dumps, and build expected listings,
 * colours and films to compare with or feed to them. Expected pictures are drawn as colour indices
 * into a Screen13, and turned into RGB through a palette only when they are compared with a
 * captured image. The film helpers build on each other: the sounding film is the silent one with a
 * clip and its command put in.
 */
#include "tests/e2e/e2e_support.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "common/format/animation_format.h"

std::string built_program(const std::string& name) {
  const char* build = std::getenv("ZM_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/" + name;
}

// A row that ends before the cell `first` gives an empty string; one that ends inside the span
// gives what there is.
std::string cells(const std::string& row, int first, int count) {
  // Cells are code points; UTF-8 continuation bytes start no cell.
  size_t begin = row.size(), end = row.size();
  int cell = 0;
  // The pass at i == row.size() counts the end of the row as one more cell start, which closes a
  // span reaching the last cell: in "abc", cells 2 to 3 end when cell 4 is met at i = 3.
  for (size_t i = 0; i <= row.size(); ++i) {
    if (i < row.size() && (static_cast<unsigned char>(row[i]) & 0xC0) == 0x80) continue;
    ++cell;
    if (cell == first) begin = i;
    if (cell == first + count) {
      end = i;
      break;
    }
  }
  return begin >= row.size() ? std::string() : row.substr(begin, end - begin);
}

std::vector<std::vector<int>> attributes(const std::string& dump) {
  std::vector<std::vector<int>> rows;
  for (const std::string& line : lines_of(dump)) {
    std::istringstream in(line);
    std::vector<int> row;
    std::string hex;
    while (in >> hex) row.push_back(std::stoi(hex, nullptr, 16));
    // A line without values still adds an empty row, so row indices keep matching line indices.
    rows.push_back(row);
  }
  return rows;
}

namespace {
std::string padded(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}
}  // namespace

std::string listed_file(const std::string& name, uint64_t bytes) {
  std::string text = padded(name, 9);
  // Both forms fill 5 cells after the name: 10239999 bytes give "9999K", 10240000 give "  9Mb", as
  // divisions round down.
  if (bytes / 1024 < 10000) {
    std::string k = std::to_string(bytes / 1024);
    // The min keeps the unsigned subtraction from wrapping when the number is wider than its
    // field.
    text += std::string(4 - std::min<size_t>(4, k.size()), ' ') + k + "K";
  } else {
    std::string mb = std::to_string(bytes / 1048576);
    text += " " + std::string(2 - std::min<size_t>(2, mb.size()), ' ') + mb + "Mb";
  }
  return padded(text, 14);
}

std::string listed_directory(const std::string& name) { return padded("\\" + name, 14); }

uint32_t palette_rgb(const zmw::Bytes& palette, uint8_t index) {
  const uint8_t* c = &palette[3 * size_t{index}];
  return (uint32_t{dac_to_8bit(c[0])} << 16) | (uint32_t{dac_to_8bit(c[1])} << 8) |
         dac_to_8bit(c[2]);
}

std::string dac_lines(const zmw::Bytes& palette) {
  std::ostringstream out;
  for (size_t i = 0; i < 256; ++i) {
    out << int{palette[3 * i]} << " " << int{palette[3 * i + 1]} << " " << int{palette[3 * i + 2]}
        << "\n";
  }
  return out.str();
}

// Nothing is clipped, so the picture must fit in 320 x 200; a 64 x 64 one starts at x 128, y 68.
void Screen13::draw_centred(const zmw::Picture& p) {
  int x0 = WIDTH / 2 - p.width / 2, y0 = HEIGHT / 2 - p.height / 2;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      pixels[static_cast<size_t>((y0 + y) * WIDTH + x0 + x)] =
          p.pixels[static_cast<size_t>(y * p.width + x)];
    }
  }
}

int pixels_differing(const RgbImage& image, const Screen13& screen, const zmw::Bytes& palette) {
  if (image.width != Screen13::WIDTH || image.height != Screen13::HEIGHT) return -1;
  int differing = 0;
  for (int y = 0; y < Screen13::HEIGHT; ++y) {
    for (int x = 0; x < Screen13::WIDTH; ++x) {
      // Colours are compared, not indices: two indices of equal colour count as the same.
      differing +=
          image.at(x, y) != palette_rgb(palette, screen.pixels[size_t(y * Screen13::WIDTH + x)]);
    }
  }
  return differing;
}

zmw::AnimationV3 endless_film(bool keys_off) {
  zmw::AnimationV3 a;
  a.pictures = {zmw::solid_picture(64, 64, 4), zmw::solid_picture(64, 64, 2)};
  a.frames = {0, 1};
  if (keys_off) a.frames.insert(a.frames.begin(), CMD_KEYS_OFF);
  return a;
}

void write_endless_sounding_film(const std::string& path, bool keys_off) {
  constexpr uint8_t RATE_8000 = 131;
  zmw::AnimationV3 a = endless_film(keys_off);
  zmw::Clip clip;
  clip.data = zmw::VoiceClipBuilder().voice(RATE_8000, 0, zmw::Bytes(4000, 0xC0)).end().bytes();
  a.clips = {clip};
  // The sound command goes in behind CMD_KEYS_OFF when there is one, so that stays the first
  // frame.
  a.frames.insert(a.frames.begin() + (keys_off ? 1 : 0), {CMD_SOUND_LOOP, 0});
  write_file(path, zmw::write_v3(a));
}
