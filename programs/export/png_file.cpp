#include "programs/export/png_file.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

bool write_png_to(int fd, const uint32_t* pixels, int width, int height) {
  constexpr int BYTES_PER_PIXEL = 3, BIT_DEPTH = 8, RED_SHIFT = 16, GREEN_SHIFT = 8;
  int own = dup(fd);
  FILE* file = own >= 0 ? fdopen(own, "wb") : nullptr;
  if (file == nullptr) {
    if (own >= 0) close(own);
    return false;
  }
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
      const uint32_t* in = pixels + static_cast<size_t>(y) * width;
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
  return std::fclose(file) == 0 && ok;
}
