/*
 * Gathers single bytes in memory and hands them in blocks to a HostReplacement, which puts the
 * finished file in place. A successful open starts a recording with fresh counters, append adds to
 * it up to the size limit, and finish writes the remainder before committing.
 */
#include "platform/host/dsp_out_file.h"

#include <cstring>

namespace {
constexpr size_t FLUSH_BYTES = 64 * 1024;

std::string reason_of(const std::string& path, int error) {
  return "cannot write the DSP's samples to " + path + ": " + std::strerror(error);
}
}  // namespace

bool DspOutFile::open(const std::string& path, std::string& error, uint64_t max_bytes) {
  // "out/a.raw" splits into "out/" and "a.raw"; a bare "a.raw" gets the folder ".". Keeping the
  // slash makes "/a.raw" name the root folder, not an empty path.
  size_t slash = path.rfind('/');
  std::string folder_path = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  HostFile folder;
  HostInfo there;
  if (name.empty() || name == "." || name == ".." ||
      (host_info_of_path(path, there) == 0 && there.kind == HostKind::folder)) {
    error = "cannot write the DSP's samples to " + path + ": not a file name";
    return false;
  }
  int e = host_open_folder(folder_path, folder);
  if (e == 0) e = file_.begin(folder, name, HOST_NEW_FILE_PERMISSIONS);
  if (e != 0) {
    error = reason_of(path, e);
    return false;
  }
  path_ = path;
  buffer_.clear();
  open_ = true;
  max_bytes_ = max_bytes;
  bytes_ = 0;
  full_ = false;
  return true;
}

void DspOutFile::append(uint8_t value) {
  if (!open_) return;
  // Full means a byte was turned away: a recording that ends exactly at the limit is still whole.
  if (bytes_ == max_bytes_) {
    full_ = true;
    return;
  }
  ++bytes_;
  buffer_.push_back(value);
  if (buffer_.size() >= FLUSH_BYTES) flush();
}

void DspOutFile::flush() {
  file_.write_all(buffer_.data(), buffer_.size());
  buffer_.clear();
}

bool DspOutFile::finish(std::string& error) {
  if (!open_) {
    error = "no DSP sample file open";
    return false;
  }
  open_ = false;
  flush();
  if (int e = file_.commit()) {
    error = reason_of(path_, e);
    return false;
  }
  return true;
}
