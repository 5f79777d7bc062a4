#include "programs/thumbnail/png_output.h"

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr int BYTES_PER_PIXEL = 3;
constexpr int BIT_DEPTH = 8;
constexpr int RED_SHIFT = 16, GREEN_SHIFT = 8;
constexpr size_t PATH_ROOM = 4096;

char g_pending[PATH_ROOM] = {};

bool encode(FILE* file, const std::vector<uint32_t>& pixels, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<size_t>(width) * BYTES_PER_PIXEL);
  volatile bool ok = info != nullptr;
  if (ok && setjmp(png_jmpbuf(png)) != 0) ok = false;
  if (ok) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 BIT_DEPTH, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      const uint32_t* in = &pixels[static_cast<size_t>(y) * width];
      for (int x = 0; x < width; ++x) {
        png_byte* p = &row[static_cast<size_t>(x) * BYTES_PER_PIXEL];
        p[0] = static_cast<png_byte>(in[x] >> RED_SHIFT);
        p[1] = static_cast<png_byte>(in[x] >> GREEN_SHIFT);
        p[2] = static_cast<png_byte>(in[x]);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return ok;
}
}  // namespace

const char* png_output_pending() { return g_pending; }

bool write_png_atomically(const std::string& path, const std::vector<uint32_t>& pixels, int width,
                          int height, std::string& error) {
  std::string temporary = path + ".XXXXXX";
  if (temporary.size() >= PATH_ROOM) {
    error = "the output path is too long";
    return false;
  }
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    error = std::string("cannot create the output: ") + std::strerror(errno);
    return false;
  }
  std::memcpy(g_pending, name.data(), name.size());
  FILE* file = fdopen(fd, "wb");
  bool ok = file != nullptr && encode(file, pixels, width, height);
  ok = ok && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  if (file != nullptr) {
    ok = std::fclose(file) == 0 && ok;
  } else {
    close(fd);
  }
  if (ok) ok = std::rename(name.data(), path.c_str()) == 0;
  if (!ok) {
    error = std::string("cannot write the output: ") + std::strerror(errno);
    unlink(name.data());
  }
  g_pending[0] = '\0';
  return ok;
}
