#include "programs/export/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host/os/host_files.h"

namespace {

// Paths a signal handler may remove: fixed buffers, as it can only unlink.
constexpr int MAX_TEMPORARIES = 4;
constexpr size_t PATH_CAPACITY = 4096;
struct CleanupTable {
  char temporaries[MAX_TEMPORARIES][PATH_CAPACITY];
  volatile sig_atomic_t used[MAX_TEMPORARIES];
};
CleanupTable g_cleanup;

int remember(const std::string& path) {
  if (path.size() >= PATH_CAPACITY) return -1;
  for (int i = 0; i < MAX_TEMPORARIES; ++i)
    if (!g_cleanup.used[i]) {
      std::memcpy(g_cleanup.temporaries[i], path.c_str(), path.size() + 1);
      g_cleanup.used[i] = 1;
      return i;
    }
  return -1;
}

void forget(const std::string& path) {
  for (int i = 0; i < MAX_TEMPORARIES; ++i)
    if (g_cleanup.used[i] && path == g_cleanup.temporaries[i]) g_cleanup.used[i] = 0;
}

volatile sig_atomic_t g_signal = 0;

// Only what a handler may do: the temporaries go at once (a second signal
// must not find them), the rest of the clean-up is the export's own, when it
// next looks (export_interrupted).
void on_signal(int number) {
  for (int i = 0; i < MAX_TEMPORARIES; ++i)
    if (g_cleanup.used[i]) unlink(g_cleanup.temporaries[i]);
  if (g_signal != 0) {
    signal(number, SIG_DFL);
    raise(number);
  }
  g_signal = number;
}

}  // namespace

bool OutputFile::begin(const std::string& path, std::string& error) {
  abandon();
  std::string name = host_path_name(path);
  if (name.empty() || name == "." || name == "..") {
    error = "cannot write '" + path + "': not a file name";
    return false;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "cannot write '" + path + "': it is a folder";
    return false;
  }
  // The new file is the user's, as one made by any program: umask applies.
  constexpr uint32_t NEW_FILE_PERMISSIONS = 0666;
  std::string folder_path = host_path_folder(path);
  HostFile folder;
  int failure = host_open_folder(folder_path, folder);
  if (failure == 0) failure = file_.begin(folder, name, NEW_FILE_PERMISSIONS);
  if (failure != 0) {
    error = "cannot write in '" + folder_path + "': " + std::strerror(failure);
    return false;
  }
  path_ = path;
  temporary_ = folder_path + "/" + file_.temporary();
  remember(temporary_);
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (!file_.file().is_open()) {
    error = "nothing to write";
    return false;
  }
  int failure = file_.commit();
  if (failure != 0) error = "cannot write '" + path_ + "': " + std::strerror(failure);
  forget(temporary_);
  temporary_.clear();
  return failure == 0;
}

void OutputFile::abandon() {
  file_.abandon();
  if (!temporary_.empty()) {
    forget(temporary_);
    temporary_.clear();
  }
}

void install_export_signal_cleanup() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(number, &action, nullptr);
}

int export_interrupted() { return g_signal; }

void end_by_signal(int number) {
  constexpr int SIGNAL_STATUS_BASE = 128;
  signal(number, SIG_DFL);
  raise(number);
  _exit(SIGNAL_STATUS_BASE + number);
}
