/*
 * Checks the target path, then has HostReplacement build the file in the same folder and put it in
 * place on commit. begin must succeed before the descriptor or commit is used, and it first
 * abandons a file still in progress.
 */
#include "programs/export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host/os/host_files.h"

bool OutputFile::begin(const std::string& path, std::string& error) {
  abandon();
  std::string name = host_path_name(path);
  if (name.empty() || name == "." || name == "..") {
    error = "cannot write '" + path + "': not a file name";
    return false;
  }
  struct stat st {};
  // lstat looks at the name itself, so a link to a folder passes this test and only a real folder
  // is refused.
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "cannot write '" + path + "': it is a folder";
    return false;
  }
  std::string folder_path = host_path_folder(path);
  HostFile folder;
  int failure = host_open_folder(folder_path, folder);
  if (failure == 0) failure = file_.begin(folder, name, HOST_NEW_FILE_PERMISSIONS);
  if (failure != 0) {
    error = "cannot write in '" + folder_path + "': " + std::strerror(failure);
    return false;
  }
  path_ = path;
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (!file_.file().is_open()) {
    error = "nothing to write";
    return false;
  }
  int failure = file_.commit();
  if (failure != 0) error = "cannot write '" + path_ + "': " + std::strerror(failure);
  return failure == 0;
}

void OutputFile::abandon() { file_.abandon(); }
