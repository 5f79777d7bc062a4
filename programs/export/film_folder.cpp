/*
 * Does the file work for the folder an export runs in. Two helpers carry all of it:
 * read_plain_file takes a whole file into memory and reports failure as a viewer load status, and
 * write_whole replaces a file completely. The methods combine them, so changing a film means
 * reading, editing and rewriting its copy. create must succeed first, because the other methods
 * build their paths from the folder it makes.
 */
#include "programs/export/film_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/format/animation_format.h"
#include "common/textscreen/text_screen.h"
#include "viewer/anim/load_status.h"
#include "viewer/shell/settings.h"

namespace {

constexpr size_t READ_CHUNK = size_t{1} << 20;

bool write_whole(const std::string& path, const void* data, size_t size) {
  // O_NOFOLLOW refuses a symbolic link in the file's place, and mode 0600 keeps a new file to its
  // owner.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as failure; retrying it could loop for ever.
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  return close(fd) == 0;
}

// A plain file, read to its end without waiting on a pipe or a device.
uint8_t read_plain_file(const std::string& path, std::string& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? LOAD_NOT_FOUND : LOAD_DEVICE_ERROR;
  struct stat st {};
  // The check is made on the open descriptor, so the file checked is the file read. If fstat
  // fails, `st` is still zeroed, is no folder, and gives a device error.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    bool folder = S_ISDIR(st.st_mode);
    close(fd);
    return folder ? LOAD_NOT_FOUND : LOAD_DEVICE_ERROR;
  }
  if (static_cast<uint64_t>(st.st_size) > FILM_MAX_BYTES) {
    close(fd);
    return LOAD_NO_MEMORY;
  }
  bytes.clear();
  std::vector<char> chunk(READ_CHUNK);
  for (;;) {
    ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return LOAD_DISK_ERROR;
    }
    if (n == 0) break;
    bytes.append(chunk.data(), static_cast<size_t>(n));
    // A file that grows while it is read is taken up to the limit only.
    if (bytes.size() > FILM_MAX_BYTES) {
      close(fd);
      return LOAD_NO_MEMORY;
    }
  }
  close(fd);
  return LOAD_OK;
}

}  // namespace

bool FilmFolder::create(std::string& error) { return folder_.create("zm-export", error); }

// The film is read completely before the copy is opened, so a failed read leaves no file under
// `name`.
uint8_t FilmFolder::copy_film(const std::string& host_path, const std::string& name) {
  std::string bytes;
  uint8_t status = read_plain_file(host_path, bytes);
  if (status != LOAD_OK) return status;
  return write_whole(path() + "/" + name, bytes.data(), bytes.size()) ? LOAD_OK : LOAD_DISK_ERROR;
}

bool FilmFolder::write_settings(uint8_t speed, SoundChoice sound) {
  constexpr int STORED_COLOURS = 8;
  constexpr int OFFSET_LANGUAGE = 24, OFFSET_FILE_INFO = 25, OFFSET_SPEED = 26;
  constexpr int OFFSET_SOUND_DEVICE = 27, OFFSET_CARD_FLAG = 28;
  constexpr uint8_t ENGLISH = 1, FILE_INFO_ON = 1;
  // The sound device as the viewer keeps it: 0 none, 1 speaker, 2 card;
  // the card flag says whether the card is wanted.
  uint8_t device = sound == SoundChoice::NONE ? 0 : sound == SoundChoice::SPEAKER ? 1 : 2;
  uint8_t card_flag = sound == SoundChoice::CARD ? 1 : 0;
  // Zeroed first, so a byte not set below is stored as 0. The eight colours take three bytes each,
  // 0 to 23, and end just before the language byte at 24.
  uint8_t bytes[SETTINGS_FILE_SIZE] = {};
  for (int k = 0; k < STORED_COLOURS; ++k) {
    bytes[3 * k] = DEFAULT_TEXT_PALETTE.colour[k].red;
    bytes[3 * k + 1] = DEFAULT_TEXT_PALETTE.colour[k].green;
    bytes[3 * k + 2] = DEFAULT_TEXT_PALETTE.colour[k].blue;
  }
  bytes[OFFSET_LANGUAGE] = ENGLISH;
  bytes[OFFSET_FILE_INFO] = FILE_INFO_ON;
  bytes[OFFSET_SPEED] = speed;
  bytes[OFFSET_SOUND_DEVICE] = device;
  bytes[OFFSET_CARD_FLAG] = card_flag;
  return write_whole(path() + "/ZMVIEW.CFG", bytes, sizeof bytes);
}

// Gives 0 for an empty or unreadable copy too, which prepare_film then leaves unconverted for the
// probe to judge.
uint8_t FilmFolder::film_version(const std::string& name) const {
  std::string bytes;
  if (!read_film(bytes, name) || bytes.empty()) return 0;
  return static_cast<uint8_t>(bytes[0]);
}

bool FilmFolder::read_film(std::string& bytes, const std::string& name) const {
  return read_plain_file(path() + "/" + name, bytes) == LOAD_OK;
}

bool FilmFolder::clear_title(const std::string& name) {
  std::string bytes;
  // The header must be complete, since the loop writes at a fixed place in it without looking at
  // the size.
  if (!read_film(bytes, name) || bytes.size() < ANIMATION_HEADER_SIZE) return false;
  for (size_t i = 0; i < ZM_TEXT_FIELD_SIZE; ++i) bytes[HDR_TITLE + i] = 0;
  return write_whole(path() + "/" + name, bytes.data(), bytes.size());
}
