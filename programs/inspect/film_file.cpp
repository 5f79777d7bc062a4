/*
 * Serves reads at any offset of a regular file through a single 64 KiB window held in the object.
 * read_at copies from the window and calls fill_cache whenever the wanted byte lies outside it.
 * open must succeed first, since until then size_ is 0 and read_at answers 0.
 */
#include "programs/inspect/film_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace inspect {

FilmFile::~FilmFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool FilmFile::open(const std::string& path, std::string& error) {
  // Non-blocking, so that a FIFO with no writer does not hold the open.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "a folder, not a film" : "not a regular file";
    return false;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

// pread may deliver less than asked, so it is repeated until the window is full, the file ends or
// an error occurs. Bytes gathered before an error still count as success.
bool FilmFile::fill_cache(uint64_t offset) {
  cache_offset_ = offset;
  cache_bytes_ = 0;
  while (cache_bytes_ < CACHE_SIZE) {
    const ssize_t got = ::pread(fd_, cache_ + cache_bytes_, CACHE_SIZE - cache_bytes_,
                                static_cast<off_t>(offset + cache_bytes_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    cache_bytes_ += static_cast<size_t>(got);
  }
  return cache_bytes_ > 0;
}

size_t FilmFile::read_at(uint64_t offset, size_t count, uint8_t* out) {
  if (fd_ < 0 || offset >= size_) return 0;
  size_t done = 0;
  while (done < count) {
    const uint64_t at = offset + done;
    // An empty window fails this test for any offset, which makes the first read fill it. Ten
    // bytes at 65530, with the window at 0, take 6 from it and 4 after a refill at 65536.
    if (at < cache_offset_ || at >= cache_offset_ + cache_bytes_) {
      if (!fill_cache(at)) break;
    }
    const size_t from = static_cast<size_t>(at - cache_offset_);
    size_t n = cache_bytes_ - from;
    if (n > count - done) n = count - done;
    std::memcpy(out + done, cache_ + from, n);
    done += n;
  }
  return done;
}

}  // namespace inspect
