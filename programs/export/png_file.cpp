/*
 * Encodes the whole picture in memory before the first write, so a failed encoding leaves the
 * descriptor untouched.
 */
#include "programs/export/png_file.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/host/png_encode.h"

bool write_png_to(int fd, const uint32_t* pixels, int width, int height, PixelShape shape) {
  std::vector<uint8_t> bytes;
  if (!encode_png(pixels, width, height, width, bytes, shape.num, shape.den)) return false;
  size_t done = 0;
  // write may take just part of the bytes, so the loop goes on from done.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
