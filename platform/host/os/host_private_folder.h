#pragma once
#include "platform/host_only.h"
// A folder of this process's own for copies of films it may not change in
// place: in memory where the host keeps a memory-backed folder (the user's
// runtime folder, else the shared one), only without either in the
// temporary one. It goes, with everything in it, with its holder; one a
// killed run left goes with the next run of its program.
#include <string>

class HostPrivateFolder {
 public:
  HostPrivateFolder() = default;
  ~HostPrivateFolder() { remove(); }
  HostPrivateFolder(const HostPrivateFolder&) = delete;
  HostPrivateFolder& operator=(const HostPrivateFolder&) = delete;

  // Makes the folder, its name starting with `owner` (the program's name).
  // False with a one-line `error`.
  bool create(const std::string& owner, std::string& error);
  const std::string& path() const { return path_; }
  void remove();

 private:
  std::string path_;
};
