/*
 * Writes snapshots of the emulated screen to host files for inspection: the characters, their
 * attributes, the rendered picture and the palette. The text dumps read the cells straight from
 * machine memory, while the other two go through the VGA device. Each dump is built whole in
 * memory before its file is opened, and false means that encoding or writing failed.
 */
#include "platform/host/dumps.h"

#include <fstream>
#include <memory>
#include <vector>

#include "platform/codepage/cp437.h"
#include "platform/devices/vga.h"
#include "platform/host/png_encode.h"
#include "platform/machine/memory.h"

namespace {

constexpr int ATTRIBUTE_OFFSET = 1;  // in a cell, after the character
constexpr int HIGH_NIBBLE_SHIFT = 4;
constexpr uint8_t LOW_NIBBLE = 0x0F;

const uint8_t* text_cells() { return mem_at(FarPtr{TEXT_SEGMENT, 0}); }

bool write_file(const std::string& host_path, const std::string& contents) {
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return static_cast<bool>(out);
}

bool write_png(const std::string& host_path, const VgaFrame& frame) {
  std::vector<uint8_t> bytes;
  if (!encode_png(frame.pixels, frame.width, frame.height, frame.width, bytes)) return false;
  return write_file(host_path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

bool dump_text(const std::string& host_path) {
  std::string text;
  for (int row = 0; row < TEXT_ROWS; ++row) {
    uint8_t codes[TEXT_COLUMNS];
    for (int column = 0; column < TEXT_COLUMNS; ++column) {
      // With 80 columns and 2-byte cells, row 1, column 2 lies at (1 * 80 + 2) * 2 = 164; the
      // attribute follows at 165.
      codes[column] = text_cells()[(row * TEXT_COLUMNS + column) * TEXT_CELL_BYTES];
    }
    text += cp437_to_utf8(codes, TEXT_COLUMNS);
    text += '\n';
  }
  return write_file(host_path, text);
}

bool dump_attr(const std::string& host_path) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string text;
  for (int row = 0; row < TEXT_ROWS; ++row) {
    for (int column = 0; column < TEXT_COLUMNS; ++column) {
      uint8_t a = text_cells()[(row * TEXT_COLUMNS + column) * TEXT_CELL_BYTES + ATTRIBUTE_OFFSET];
      if (column > 0) text += ' ';
      // Attribute 0x1F comes out as "1F": the high digit holds the background bits, the low digit
      // the foreground.
      text += HEX[a >> HIGH_NIBBLE_SHIFT];
      text += HEX[a & LOW_NIBBLE];
    }
    text += '\n';
  }
  return write_file(host_path, text);
}

bool dump_png(const std::string& host_path) {
  auto frame = std::make_unique<VgaFrame>();
  vga_render(*frame);
  return write_png(host_path, *frame);
}

// One line per DAC entry in index order, so line n, counted from 0, is colour n. Components are
// written in decimal as the DAC state holds them, without scaling.
bool dump_dac(const std::string& host_path) {
  std::string text;
  for (const DacColour& c : vga_state().dac) {
    text += std::to_string(c.r) + ' ' + std::to_string(c.g) + ' ' + std::to_string(c.b) + '\n';
  }
  return write_file(host_path, text);
}
