#include "platform/host/wav_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/os/host_files.h"

namespace {
constexpr size_t FLUSH_BYTES = 64 * 1024;
constexpr mode_t NEW_FILE_MODE = 0666;

bool write_all(int fd, const uint8_t* bytes, size_t size, off_t at) {
  while (size > 0) {
    ssize_t n = at < 0 ? write(fd, bytes, size) : pwrite(fd, bytes, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
    if (at >= 0) at += n;
  }
  return true;
}
}  // namespace

WavFile::~WavFile() { discard(); }

bool WavFile::open(const std::string& path, const WavFormat& format, std::string& error,
                   uint32_t max_data_bytes) {
  discard();
  struct stat st {};
  if (path.empty() || path.back() == '/' || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    error = "cannot write the audio to " + path + ": not a file name";
    return false;
  }
  std::string temporary = host_path_folder(path) + "/." + host_path_name(path) + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot write the audio to " + path + ": " + std::strerror(errno);
    return false;
  }
  // Made private by mkstemp; an ordinary new file's permissions instead.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, NEW_FILE_MODE & ~mask);
  fd_ = fd;
  path_ = path;
  temporary_ = temporary;
  format_ = format;
  max_data_bytes_ = max_data_bytes;
  data_bytes_ = 0;
  full_ = false;
  write_errno_ = 0;
  // A header of an empty file until the end says how long it is.
  auto header = wav_header(format_, 0);
  buffer_.assign(header.begin(), header.end());
  return true;
}

void WavFile::append(const int16_t* samples, size_t count) {
  if (fd_ < 0) return;
  uint64_t room = (max_data_bytes_ - data_bytes_) / sizeof(int16_t);
  if (count > room) {
    count = static_cast<size_t>(room);
    full_ = true;
  }
  for (size_t i = 0; i < count; ++i) {
    auto v = static_cast<uint16_t>(samples[i]);
    buffer_.push_back(static_cast<uint8_t>(v));
    buffer_.push_back(static_cast<uint8_t>(v >> 8));
  }
  data_bytes_ += count * sizeof(int16_t);
  if (buffer_.size() >= FLUSH_BYTES) flush();
}

void WavFile::flush() {
  if (fd_ < 0 || buffer_.empty()) return;
  if (write_errno_ == 0 && !write_all(fd_, buffer_.data(), buffer_.size(), -1))
    write_errno_ = errno != 0 ? errno : EIO;
  buffer_.clear();
}

bool WavFile::finish(std::string& error) {
  if (fd_ < 0) {
    error = "no audio file open";
    return false;
  }
  flush();
  auto header = wav_header(format_, static_cast<uint32_t>(data_bytes_));
  if (write_errno_ == 0 && !write_all(fd_, header.data(), header.size(), 0))
    write_errno_ = errno != 0 ? errno : EIO;
  if (write_errno_ == 0 && fsync(fd_) != 0) write_errno_ = errno;
  if (close(fd_) != 0 && write_errno_ == 0) write_errno_ = errno;
  fd_ = -1;
  if (write_errno_ == 0 && rename(temporary_.c_str(), path_.c_str()) != 0) write_errno_ = errno;
  if (write_errno_ != 0) {
    error = "cannot write the audio to " + path_ + ": " + std::strerror(write_errno_);
    unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  return true;
}

void WavFile::discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  buffer_.clear();
}
