#include "platform/host/dumps.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/devices/vga.h"
#include "platform/host/cp437.h"
#include "platform/machine/memory.h"

namespace {

constexpr int PNG_BYTES_PER_PIXEL = 3;
constexpr int PNG_BIT_DEPTH = 8;
constexpr int RED_SHIFT = 16, GREEN_SHIFT = 8;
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
  FILE* file = std::fopen(host_path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<size_t>(frame.width) * PNG_BYTES_PER_PIXEL);
  volatile bool ok = info != nullptr;
  if (ok && setjmp(png_jmpbuf(png)) != 0) ok = false;
  if (ok) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
                 static_cast<png_uint_32>(frame.height), PNG_BIT_DEPTH, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y) {
      const uint32_t* in = frame.pixels + y * frame.width;
      for (int x = 0; x < frame.width; ++x) {
        png_byte* pixel = &row[static_cast<size_t>(x) * PNG_BYTES_PER_PIXEL];
        pixel[0] = static_cast<png_byte>(in[x] >> RED_SHIFT);
        pixel[1] = static_cast<png_byte>(in[x] >> GREEN_SHIFT);
        pixel[2] = static_cast<png_byte>(in[x]);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

}  // namespace

bool dump_text(const std::string& host_path) {
  std::string text;
  for (int row = 0; row < TEXT_ROWS; ++row) {
    uint8_t codes[TEXT_COLUMNS];
    for (int column = 0; column < TEXT_COLUMNS; ++column) {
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

bool dump_dac(const std::string& host_path) {
  std::string text;
  for (const DacColour& c : vga_state().dac) {
    text += std::to_string(c.r) + ' ' + std::to_string(c.g) + ' ' + std::to_string(c.b) + '\n';
  }
  return write_file(host_path, text);
}
