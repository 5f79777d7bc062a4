// Writes the program's icon: make_icon svg FILE | png SIZE FILE | cpp SIZE FILE
// (the last a C++ source holding the RGBA pixels, for the window's icon).
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/icon/icon_raster.h"
#include "tools/icon/icon_shape.h"

namespace {
// Must match the four bytes a pixel that icon_rgba returns, as the row offsets in write_png rest
// on it.
constexpr int CHANNELS = 4;
constexpr int BYTES_PER_LINE = 12;

std::string hex(const IconColour& c) {
  // Exactly a '#', six digits and the closing NUL.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

std::string svg() {
  const IconShape& s = icon_shape();
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
         "viewBox=\"0 0 256 256\">\n";
  // SVG paints elements in document order, so writing the rectangles in list order and the polygon
  // last gives the same stacking as the raster.
  for (const IconRoundedRect& r : s.rects) {
    out << "  <rect x=\"" << r.x << "\" y=\"" << r.y << "\" width=\"" << r.width << "\" height=\""
        << r.height << "\" rx=\"" << r.radius << "\" fill=\"" << hex(r.colour) << "\"/>\n";
  }
  out << "  <polygon points=\"";
  for (int i = 0; i < 3; ++i) out << (i ? " " : "") << s.play.x[i] << "," << s.play.y[i];
  out << "\" fill=\"" << hex(s.play.colour) << "\"/>\n</svg>\n";
  return out.str();
}

// Returns true only if the encoding ran through and the file closed without error. A failed run
// can leave a partial file behind.
bool write_png(const std::string& path, int size) {
  std::vector<uint8_t> pixels = icon_rgba(size);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Volatile because it is read after a longjmp back into this function, when an ordinary local
  // changed since setjmp may hold a stale value.
  volatile bool ok = info != nullptr;
  // libpng reports an error by jumping back here. The second return clears ok, so the writing is
  // skipped and control falls through to the cleanup.
  if (ok && setjmp(png_jmpbuf(png)) != 0) ok = false;
  if (ok) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows go out top to bottom, each starting size * 4 bytes after the last.
    for (int y = 0; y < size; ++y)
      png_write_row(png, &pixels[static_cast<size_t>(y) * size * CHANNELS]);
    png_write_end(png, nullptr);
  }
  // Reached on success and failure alike; libpng accepts a null png here, so a failed creation
  // needs no case of its own.
  png_destroy_write_struct(&png, &info);
  // fclose comes first in the test so that the file is closed even when ok is false; its result
  // also shows a failed final flush.
  return std::fclose(file) == 0 && ok;
}

std::string cpp(int size) {
  std::vector<uint8_t> pixels = icon_rgba(size);
  std::ostringstream out;
  out << "// Made by tools/icon/make_icon from the icon's shapes.\n"
      << "#include \"platform/host/window_icon.h\"\n\n"
      << "const unsigned char WINDOW_ICON_RGBA[" << pixels.size() << "] = {";
  for (size_t i = 0; i < pixels.size(); ++i) {
    // A new line starts every 12 values, that is every three pixels. The comma after the last
    // value is legal in an initializer.
    out << (i % BYTES_PER_LINE == 0 ? "\n   " : "") << " " << static_cast<int>(pixels[i]) << ",";
  }
  out << "\n};\n";
  return out.str();
}

bool write_text(const std::string& path, const std::string& text) {
  // Binary mode keeps the newlines as written on every host.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}
}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "";
  bool ok = false;
  if (what == "svg" && argc == 3) {
    ok = write_text(argv[2], svg());
  } else if ((what == "png" || what == "cpp") && argc == 4) {
    // atoi gives 0 for text that is no number, so the check below refuses that along with zero and
    // negative sizes.
    int size = std::atoi(argv[2]);
    if (size <= 0) {
      std::fprintf(stderr, "make_icon: bad size: %s\n", argv[2]);
      return 2;
    }
    ok = what == "png" ? write_png(argv[3], size) : write_text(argv[3], cpp(size));
  } else {
    std::fprintf(stderr, "usage: make_icon svg FILE | png SIZE FILE | cpp SIZE FILE\n");
    return 2;
  }
  // The output path is the last argument in all three forms. Exit status 1 means a failed write, 2
  // a bad command line.
  if (!ok) std::fprintf(stderr, "make_icon: cannot write %s\n", argv[argc - 1]);
  return ok ? 0 : 1;
}
