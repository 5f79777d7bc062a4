#pragma once
#include "platform/host_only.h"
// A file that takes its name only when it is complete: written under a
// hidden temporary name beside its place and moved there at commit, so a
// failed write leaves the old file as it was and a link at the place is
// replaced, never followed. The temporary's name tells its owner: the first
// replacement a run makes in a folder removes those of runs that died.
#include <string>

#include "platform/host/os/host_files.h"

// ".NAME.zmPID-START-N" and `end`: the hidden name of a temporary standing
// in for `name`, telling its owner, this run.
std::string host_temporary_name(const std::string& name, int serial,
                                const std::string& end = ".tmp");
// The owner's mark of a temporary named so, or empty.
std::string host_temporary_owner(const std::string& name, const std::string& end = ".tmp");

// The permissions a new file is made with: the user's own file, as any
// program makes one, the umask taking away what the user keeps private.
constexpr uint32_t HOST_NEW_FILE_PERMISSIONS = 0666;

class HostReplacement {
 public:
  HostReplacement() = default;
  ~HostReplacement() { abandon(); }
  HostReplacement(const HostReplacement&) = delete;
  HostReplacement& operator=(const HostReplacement&) = delete;

  // Starts the file `name` in `folder`. An existing plain file there lends
  // its permission bits; `permissions` are for a new one (the umask applies).
  int begin(const HostFile& folder, const std::string& name, uint32_t permissions);
  const HostFile& file() const { return file_; }
  // The temporary's name in the folder, for a signal handler to remove.
  const std::string& temporary() const { return temporary_; }
  // Writes all of `data`, through interruptions and short writes; 0 or the
  // errno, which the commit then refuses with. Nothing more is written
  // after a failure.
  int write_all(const void* data, size_t size);
  // A write that failed or came short: the commit will refuse.
  void note_failure(int error);
  bool failed() const { return failure_ != 0; }
  // Flushes the file and moves it to its name: over what stands there when
  // the name was taken at the start, else only when the name is still free.
  // 0 or the errno of the failure; the temporary is gone either way.
  int commit();
  // Removes the temporary; the name keeps what it had.
  void abandon();

 private:
  HostFile folder_, file_;
  std::string name_, temporary_;
  bool name_was_taken_ = false;
  int failure_ = 0;
};
