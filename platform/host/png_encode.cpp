/*
 * Encodes 0xRRGGBB pixels as a PNG in memory. libpng hands its output to append, which grows the
 * caller's vector, while one reused RGB row is filled and written for each row of the picture.
 */
#include "platform/host/png_encode.h"

#include <png.h>

namespace {
constexpr int BYTES_PER_PIXEL = 3;
constexpr int BIT_DEPTH = 8;
constexpr int RED_SHIFT = 16, GREEN_SHIFT = 8;

void append(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void no_flush(png_structp) {}
}  // namespace

bool encode_png(const uint32_t* pixels, int width, int height, int pitch, std::vector<uint8_t>& out,
                int pixel_width, int pixel_height) {
  out.clear();
  if (width <= 0 || height <= 0 || pixel_width <= 0 || pixel_height <= 0) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Built before setjmp, so a jump back from libpng skips neither its constructor nor its
  // destructor.
  std::vector<png_byte> row(static_cast<size_t>(width) * BYTES_PER_PIXEL);
  volatile bool ok = info != nullptr;
  // libpng reports an error by jumping back here, where setjmp then returns nonzero. The block
  // below is skipped and `out` may hold part of a file, so callers must go by the result.
  if (ok && setjmp(png_jmpbuf(png)) != 0) ok = false;
  if (ok) {
    png_set_write_fn(png, &out, append, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 BIT_DEPTH, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // pHYs counts pixels per unit: a narrow pixel is many to the unit across.
    if (pixel_width != pixel_height)
      png_set_pHYs(png, info, static_cast<png_uint_32>(pixel_height),
                   static_cast<png_uint_32>(pixel_width), PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      const uint32_t* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
      for (int x = 0; x < width; ++x) {
        png_byte* pixel = &row[static_cast<size_t>(x) * BYTES_PER_PIXEL];
        pixel[0] = static_cast<png_byte>(in[x] >> RED_SHIFT);
        pixel[1] = static_cast<png_byte>(in[x] >> GREEN_SHIFT);
        pixel[2] = static_cast<png_byte>(in[x]);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  // Reached on success and on failure alike; libpng accepts the null pointers a failed create
  // leaves.
  png_destroy_write_struct(&png, &info);
  return ok;
}
