#include "platform/host/os/host_private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/host/os/host_owner.h"

namespace {

namespace fs = std::filesystem;

bool is_folder(const char* path) {
  struct stat info {};
  return path != nullptr && path[0] == '/' && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Where the folder may go, best first: memory-backed ones, then the
// temporary one the user names, then the system's.
std::vector<std::string> bases() {
  std::vector<std::string> out;
  const char* const places[] = {std::getenv("XDG_RUNTIME_DIR"), "/dev/shm", std::getenv("TMPDIR")};
  for (const char* base : places)
    if (is_folder(base)) out.emplace_back(base);
  out.emplace_back("/tmp");
  return out;
}

// Folders of `owner` whose run was killed before it could remove them (a
// copy of a film can hold much memory): only this user's, only real folders.
void remove_dead_folders(const std::string& base, const std::string& owner) {
  const std::string start = owner + "-";
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(base, ec)) {
    const std::string name = e.path().filename().string();
    if (name.compare(0, start.size(), start) != 0) continue;
    std::string rest;
    const std::string mark = host_owner_mark_in(name.substr(start.size()), &rest);
    struct stat info {};
    if (mark.empty() || rest.size() != 7 || rest[0] != '.' || lstat(e.path().c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != geteuid() || !host_owner_gone(mark))
      continue;
    fs::remove_all(e.path(), ec);
  }
}

}  // namespace

bool HostPrivateFolder::create(const std::string& owner, std::string& error) {
  remove();
  const std::vector<std::string> candidates = bases();
  for (const std::string& base : candidates) {
    remove_dead_folders(base, owner);
    // OWNER-PID-START.XXXXXX: a later run can tell whether its owner lives.
    std::string pattern = base + "/" + owner + "-" + host_owner_mark() + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) {
      path_ = buffer.data();
      return true;
    }
  }
  error = "cannot make a temporary folder in " + candidates.front();
  return false;
}

void HostPrivateFolder::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  path_.clear();
}
