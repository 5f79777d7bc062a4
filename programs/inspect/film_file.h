#pragma once
// A film opened for inspection: regular files only, read by offset within
// the length the file really has, so no count in the file decides how much
// is read or allocated.
#include <cstddef>
#include <cstdint>
#include <string>

namespace inspect {

class FilmFile {
 public:
  FilmFile() = default;
  FilmFile(const FilmFile&) = delete;
  FilmFile& operator=(const FilmFile&) = delete;
  ~FilmFile();

  // False with `error` set for a file that cannot be opened or is not a
  // regular file (a FIFO, a device or a folder is refused without waiting).
  bool open(const std::string& path, std::string& error);
  uint64_t size() const { return size_; }
  // Up to `count` bytes at `offset`; answers how many were read (fewer at
  // the end of the file).
  size_t read_at(uint64_t offset, size_t count, uint8_t* out);
  bool read_exactly(uint64_t offset, size_t count, uint8_t* out) {
    return read_at(offset, count, out) == count;
  }

 private:
  bool fill_cache(uint64_t offset);

  int fd_ = -1;
  uint64_t size_ = 0;
  static constexpr size_t CACHE_SIZE = 65536;
  uint8_t cache_[CACHE_SIZE] = {};
  uint64_t cache_offset_ = 0;
  size_t cache_bytes_ = 0;
};

}  // namespace inspect
