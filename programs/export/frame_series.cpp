#include "programs/export/frame_series.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/host/os/host_files.h"
#include "programs/export/output_file.h"

bool FrameSeries::add(const std::string& path, const std::function<bool(int)>& write,
                      std::string& error) {
  if (staging_.empty()) {
    std::string pattern = host_path_folder(path) + "/." + host_path_name(path) + ".frames.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
      error = "cannot write in '" + host_path_folder(path) + "': " + std::strerror(errno);
      return false;
    }
    staging_ = buffer.data();
  }
  OutputFile file;
  const std::string staged = staging_ + "/" + host_path_name(path);
  if (!file.begin(staged, error)) return false;
  if (!write(file.descriptor())) {
    error = "cannot write '" + path + "'";
    return false;
  }
  if (!file.commit(error)) {
    error = "cannot write '" + path + "'";
    return false;
  }
  places_.push_back(path);
  return true;
}

bool FrameSeries::put_in_place(std::string& error) {
  for (size_t i = 0; i < places_.size(); ++i) {
    const std::string staged = staging_ + "/" + host_path_name(places_[i]);
    if (std::rename(staged.c_str(), places_[i].c_str()) != 0) {
      error = "cannot put '" + places_[i] + "' in place: " + std::strerror(errno) +
              (i > 0 ? "; the pictures before it are this export's, the rest older" : "");
      return false;
    }
  }
  places_.clear();
  discard();
  return true;
}

void FrameSeries::discard() {
  if (staging_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(staging_, ec);
  staging_.clear();
  places_.clear();
}
