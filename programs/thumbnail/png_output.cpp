/*
 * Encodes the picture in memory, writes it to a temporary file in the output's folder and commits
 * that as the output. The temporary's path stands in g_pending from its creation until commit has
 * returned, so a signal handler can find it.
 */
#include "programs/thumbnail/png_output.h"

#include <signal.h>

#include <cerrno>
#include <cstring>

#include "platform/host/os/host_files.h"
#include "platform/host/os/host_replace.h"
#include "platform/host/png_encode.h"

namespace {
constexpr size_t PATH_ROOM = 4096;

char g_pending[PATH_ROOM] = {};
}  // namespace

const char* png_output_pending() { return g_pending; }

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int number : {SIGALRM, SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, number);
  sigprocmask(SIG_BLOCK, &ending, &saved_);
}

EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

bool write_png_atomically(const std::string& path, const std::vector<uint32_t>& pixels, int width,
                          int height, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!encode_png(pixels.data(), width, height, width, bytes)) {
    error = "cannot encode the picture";
    return false;
  }
  const std::string folder_path = host_path_folder(path);
  HostFile folder;
  HostReplacement out;
  {
    EndingSignalsHeld held;
    int failure = host_open_folder(folder_path, folder);
    if (failure == 0) failure = out.begin(folder, host_path_name(path), HOST_NEW_FILE_PERMISSIONS);
    if (failure != 0) {
      error = std::string("cannot create the output: ") + std::strerror(failure);
      return false;
    }
    const std::string pending = folder_path + "/" + out.temporary();
    // The terminator must fit too: a path of 4095 characters is the longest one noted.
    if (pending.size() < PATH_ROOM) std::memcpy(g_pending, pending.c_str(), pending.size() + 1);
  }
  int failure = 0;
  size_t written = 0;
  while (written < bytes.size() && failure == 0) {
    size_t done = 0;
    failure = host_write(out.file(), bytes.data() + written, bytes.size() - written, done);
    // A write that succeeds with no bytes would loop here for ever, so it counts as a full disk.
    if (failure == 0 && done == 0) failure = ENOSPC;
    written += done;
  }
  // The next line overwrites the local failure, so it is handed to out first; what commit returns
  // decides the result.
  if (failure != 0) out.note_failure(failure);
  failure = out.commit();
  g_pending[0] = '\0';
  if (failure != 0) {
    error = std::string("cannot write the output: ") + std::strerror(failure);
    return false;
  }
  return true;
}
