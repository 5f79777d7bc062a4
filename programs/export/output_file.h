#pragma once
// A file of the export that takes its name only when complete: written
// under a hidden temporary name in its own folder and renamed at the end,
// so a failed, interrupted or killed export leaves no half file under the
// name asked for. A link or anything else standing at the name is replaced,
// never followed or written through. The temporary names its owner, so one
// a killed export left goes with the next write in that folder.
#include <string>

#include "platform/host/os/host_replace.h"

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { abandon(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False with a one-line `error` when the temporary cannot be made.
  bool begin(const std::string& path, std::string& error);
  int descriptor() const { return file_.file().descriptor(); }
  // Flushed to disk and renamed over `path`; the descriptor is closed.
  bool commit(std::string& error);
  // The temporary removed; `path` keeps what it had.
  void abandon();

 private:
  HostReplacement file_;
  std::string path_;
};
