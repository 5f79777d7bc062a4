/*
 * Small wrappers over streams, descriptors and std::filesystem for setting up and reading host
 * files. The filesystem calls take an error_code, so failures come back as a plain false instead
 * of an exception.
 */
#include "tests/support/e2e/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
constexpr size_t READ_CHUNK = 4096;
}  // namespace

void write_file(const std::string& path, const std::string& bytes) {
  // Opening for output empties a file that is already there.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_text(const std::string& path, size_t limit) {
  // Non-blocking, so a FIFO without a writer reads as empty instead of
  // hanging the test.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char chunk[READ_CHUNK];
  while (text.size() < limit) {
    // The last read asks only for what is left of `limit`, so the text never grows past it.
    ssize_t n = read(fd, chunk, std::min(sizeof chunk, limit - text.size()));
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

std::vector<std::string> read_lines(const std::string& path) { return lines_of(read_text(path)); }

bool file_exists(const std::string& path) {
  std::error_code ec;
  // symlink_status() does not follow links, so a link whose target is gone still counts as
  // existing.
  return fs::exists(fs::symlink_status(path, ec));
}

bool make_folder(const std::string& path) {
  std::error_code ec;
  // Missing parents are made too, and a folder that already exists is no error.
  fs::create_directories(path, ec);
  return !ec;
}

bool move_file(const std::string& from, const std::string& to) {
  std::error_code ec;
  // An existing file at `to` is replaced.
  fs::rename(from, to, ec);
  return !ec;
}

bool resize_file(const std::string& path, uint64_t bytes) {
  std::error_code ec;
  fs::resize_file(path, bytes, ec);
  return !ec;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // "a\n\nb" gives "a", "" and "b", while "a\n" gives only "a": the loop ends once `start`
    // reaches the size.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string line_at(const std::vector<std::string>& lines, size_t index) {
  return index < lines.size() ? lines[index] : std::string();
}

std::string tail_from(const std::string& text, size_t first) {
  // substr() throws when `first` is past the end, hence the check; `first` equal to the size gives
  // "".
  return first <= text.size() ? text.substr(first) : std::string();
}
