/*
 * Collects pictures in a private staging folder and later renames them to their final paths in one
 * pass. The first add creates the folder beside that picture's path; each add then writes its file
 * there through OutputFile and remembers the final path. put_in_place does the renames in the
 * order of adding and ends with discard, which the destructor also runs, so pictures not put in
 * place are deleted with the folder.
 */
#include "programs/export/frame_series.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/host/os/host_files.h"
#include "platform/host/os/host_owner.h"
#include "platform/host/os/host_replace.h"
#include "programs/export/output_file.h"

namespace {
constexpr const char* STAGING_END = ".frames";
constexpr int STAGING_TRIES = 64;

// The staging folders of exports killed before their end: this user's,
// whose owner is gone.
void remove_dead_stagings(const std::string& folder_path) {
  HostFile folder;
  std::vector<std::string> names;
  if (host_open_folder(folder_path, folder) != 0 || host_list(folder, names) != 0) return;
  for (const std::string& name : names) {
    const std::string owner = host_temporary_owner(name, STAGING_END);
    HostInfo entry;
    if (owner.empty() || host_info_in(folder, name, false, entry) != 0) continue;
    // All three must hold before anything is deleted, so the staging folder of an export still
    // running is left alone.
    if (entry.kind == HostKind::folder && entry.mine && host_owner_gone(owner)) {
      std::error_code ec;
      std::filesystem::remove_all(folder_path + "/" + name, ec);
    }
  }
}

// A private folder beside `path`, named for this run; empty with errno set
// when none can be made.
std::string make_staging(const std::string& path) {
  static int serial = 0;
  const std::string folder = host_path_folder(path);
  remove_dead_stagings(folder);
  for (int k = 0; k < STAGING_TRIES; ++k) {
    std::string staging =
        folder + "/" + host_temporary_name(host_path_name(path), serial++, STAGING_END);
    if (mkdir(staging.c_str(), 0700) == 0) return staging;
    // Only a name already taken is worth another try, with the next serial number; any other errno
    // ends the loop and is the one add reports.
    if (errno != EEXIST) break;
  }
  return std::string();
}
}  // namespace

bool FrameSeries::add(const std::string& path, const std::function<bool(int)>& write,
                      std::string& error) {
  if (staging_.empty()) {
    staging_ = make_staging(path);
    if (staging_.empty()) {
      error = "cannot write in '" + host_path_folder(path) + "': " + std::strerror(errno);
      return false;
    }
  }
  OutputFile file;
  // The staged file keeps just the last part of the path, so the paths of one series must differ
  // in their file names.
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
    // rename works only within one file system, which is why the staging folder stands beside the
    // pictures.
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
