/*
 * Collects 16-bit samples in memory behind a provisional header and passes them in blocks to a
 * replacement file. A recording runs from open through any number of appends to finish, which
 * rewrites the header with the real length and commits. Opening again or destroying the object
 * abandons a recording that was not committed.
 */
#include "platform/host/wav_file.h"

#include <cerrno>
#include <cstring>

#include "platform/host/os/host_files.h"

namespace {
constexpr size_t FLUSH_BYTES = 64 * 1024;

std::string reason_of(const std::string& path, int error) {
  return "cannot write the audio to " + path + ": " + std::strerror(error);
}
}  // namespace

WavFile::~WavFile() { discard(); }

bool WavFile::open(const std::string& path, const WavFormat& format, std::string& error,
                   uint32_t max_data_bytes) {
  // An earlier recording still in progress is dropped first, even if the new path then turns out
  // to be unusable.
  discard();
  std::string name = host_path_name(path);
  HostInfo there;
  if (name.empty() || name == "." || name == ".." || path.back() == '/' ||
      (host_info_of_path(path, there) == 0 && there.kind == HostKind::folder)) {
    error = "cannot write the audio to " + path + ": not a file name";
    return false;
  }
  HostFile folder;
  int e = host_open_folder(host_path_folder(path), folder);
  if (e == 0) e = file_.begin(folder, name, HOST_NEW_FILE_PERMISSIONS);
  if (e != 0) {
    error = reason_of(path, e);
    return false;
  }
  path_ = path;
  format_ = format;
  max_data_bytes_ = max_data_bytes;
  data_bytes_ = 0;
  full_ = false;
  // A header of an empty file until the end says how long it is.
  auto header = wav_header(format_, 0);
  buffer_.assign(header.begin(), header.end());
  return true;
}

void WavFile::append(const int16_t* samples, size_t count) {
  if (!file_.file().is_open()) return;
  // The division counts whole samples only: with a limit of 7 bytes and 4 used, one more fits.
  // Since the count is cut to this room, data_bytes_ stays within the limit and the subtraction
  // can't wrap.
  uint64_t room = (max_data_bytes_ - data_bytes_) / sizeof(int16_t);
  if (count > room) {
    count = static_cast<size_t>(room);
    full_ = true;
  }
  for (size_t i = 0; i < count; ++i) {
    auto v = static_cast<uint16_t>(samples[i]);
    // WAV stores samples low byte first, whatever the host's byte order: 0x1234 goes out as 34 12.
    buffer_.push_back(static_cast<uint8_t>(v));
    buffer_.push_back(static_cast<uint8_t>(v >> 8));
  }
  data_bytes_ += count * sizeof(int16_t);
  if (buffer_.size() >= FLUSH_BYTES) flush();
}

void WavFile::flush() {
  if (!file_.file().is_open() || buffer_.empty()) return;
  file_.write_all(buffer_.data(), buffer_.size());
  buffer_.clear();
}

bool WavFile::finish(std::string& error) {
  if (!file_.file().is_open()) {
    error = "no audio file open";
    return false;
  }
  // The remaining samples must go out before the seek, or they would land at the start of the
  // file.
  flush();
  auto header = wav_header(format_, static_cast<uint32_t>(data_bytes_));
  if (!file_.failed()) {
    if (int e = host_seek(file_.file(), 0)) file_.note_failure(e);
  }
  file_.write_all(header.data(), header.size());
  // The outcome of the writes above is not checked one by one; an error surfaces here.
  if (int e = file_.commit()) {
    error = reason_of(path_, e);
    return false;
  }
  return true;
}

void WavFile::discard() {
  file_.abandon();
  buffer_.clear();
}
