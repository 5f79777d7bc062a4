#include "programs/thumbnail/png_output.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/png_encode.h"

namespace {
constexpr size_t PATH_ROOM = 4096;

char g_pending[PATH_ROOM] = {};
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
  std::vector<uint8_t> bytes;
  FILE* file = fdopen(fd, "wb");
  bool ok = file != nullptr && encode_png(pixels.data(), width, height, width, bytes) &&
            std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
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
