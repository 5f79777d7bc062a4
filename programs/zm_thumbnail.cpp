// zm-thumbnail -s SIZE INPUT OUTPUT.png: the picture a film first shows
// after its title, for file managers that follow the freedesktop.org thumbnail convention.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/film_name.h"
#include "platform/host/os/host_private_folder.h"
#include "platform/host/os/host_shown_text.h"
#include "platform/host/os/host_standard_streams.h"
#include "programs/thumbnail/area_scale.h"
#include "programs/thumbnail/first_picture.h"
#include "programs/thumbnail/first_picture_film.h"
#include "programs/thumbnail/png_output.h"

namespace {
constexpr const char* PROGRAM = "zm-thumbnail";
constexpr const char* VERSION = ZM_PROJECT_VERSION;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int DEFAULT_SIZE = 128;
constexpr int MAX_SIZE = 2048;
// A file manager waits for us: whatever happens, we are gone by then.
constexpr unsigned TIME_LIMIT_SECONDS = 5;
constexpr size_t PATH_ROOM = 4096;

// What the time limit removes, kept where a signal handler may read it.
char g_work_folder[PATH_ROOM] = {};
// An empty string in either array means there is nothing to remove. Both are plain arrays because
// a handler may strike while the heap is in use.
char g_work_film[PATH_ROOM] = {};

// Uses write and not stdio, whose buffers and locks may be half changed when a signal strikes.
void write_error(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// The time limit, or a signal that ends the run: what is half made goes
// first, then the run ends as the signal asks.
void on_signal(int number) {
  const char* pending = png_output_pending();
  // Files go before the folder: rmdir removes only an empty one.
  if (pending[0] != '\0') unlink(pending);
  if (g_work_film[0] != '\0') unlink(g_work_film);
  if (g_work_folder[0] != '\0') rmdir(g_work_folder);
  if (number != SIGALRM) {
    signal(number, SIG_DFL);
    raise(number);
  }
  write_error("zm-thumbnail: time limit reached\n");
  _exit(EXIT_FAILED);
}

// The output names the input itself, directly or through a link.
bool is_the_input(const struct stat& input, const std::string& output) {
  // Compares device and inode, not names, so another spelling of the path, a symbolic link and a
  // hard link are all recognised. An output that does not exist yet makes both calls fail and is
  // not the input.
  struct stat st {};
  for (bool follow : {true, false}) {
    int r = follow ? stat(output.c_str(), &st) : lstat(output.c_str(), &st);
    if (r == 0 && st.st_dev == input.st_dev && st.st_ino == input.st_ino) return true;
  }
  return false;
}

// Borrows the descriptor: the caller closes it, and only after the last read. The size is the one
// found when the film was opened.
class FileSource final : public FilmSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  bool read(uint64_t offset, void* out, size_t size) override {
    // Written as a subtraction because offset + size could wrap round. With a size_ of 1000, 10
    // bytes at 990 pass and 11 are refused; the first test keeps size_ - offset from going below
    // zero.
    if (offset > size_ || size > size_ - offset) return false;
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
      ssize_t n = pread(fd_, bytes, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file has become shorter since its size was taken; going on would loop for
      // ever.
      if (n <= 0) return false;
      bytes += n;
      size -= static_cast<size_t>(n);
      offset += static_cast<uint64_t>(n);
    }
    return true;
  }
  uint64_t size() const override { return size_; }

 private:
  int fd_;
  uint64_t size_;
};

void print_help() {
  std::printf(
      "Usage: %s [OPTION]... INPUT OUTPUT\n"
      "Writes the picture a ZM film first shows after its title to OUTPUT as a PNG,\n"
      "in the 4:3 shape of the screen, for file managers to show.\n"
      "\n"
      "  -s, --size=SIZE  the longest side in pixels, 1 to %d (default: %d)\n"
      "  -h, --help       this text\n"
      "  -V, --version    the version\n"
      "\n"
      "Films of versions 1 and 2 are read as they are, never changed. A film that\n"
      "cannot be played leaves no OUTPUT and the exit status is 1.\n",
      PROGRAM, MAX_SIZE, DEFAULT_SIZE);
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM,
               host_shown_text(message).c_str(), PROGRAM);
  return EXIT_USAGE;
}

int failed(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, host_shown_text(message).c_str());
  return EXIT_FAILED;
}

// The whole text must be a number: 12x stops before the x, and an empty text, a leading blank or a
// plus sign is refused by from_chars. A number above MAX_SIZE is already stored in size when this
// returns false, so the caller must not go on with it.
bool parse_size(const std::string& text, int& size) {
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, size);
  return ec == std::errc{} && stop == end && size >= 1 && size <= MAX_SIZE;
}

struct Arguments {
  int size = DEFAULT_SIZE;
  bool help = false, version = false;
  std::vector<std::string> files;
};

// False with the message for the user.
bool parse(int argc, char** argv, Arguments& a, std::string& error) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool size_given = false;
    // An empty argument counts as a file: arg[0] of an empty string is the null character, not a
    // dash.
    if (options_ended || arg == "-" || arg[0] != '-') {
      a.files.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "-h" || arg == "--help") {
      a.help = true;
    } else if (arg == "-V" || arg == "--version") {
      a.version = true;
    } else if (arg == "-s" || arg == "--size") {
      if (i + 1 >= argc) {
        error = "option '" + arg + "' needs a value";
        return false;
      }
      // The next argument is the value whatever it looks like: -s --help complains about the size
      // '--help'.
      value = argv[++i];
      size_given = true;
    } else if (arg.rfind("--size=", 0) == 0) {
      value = arg.substr(std::strlen("--size="));
      size_given = true;
    } else if (arg.rfind("-s", 0) == 0 && arg.rfind("--", 0) != 0) {
      // -s256 leaves 256, but -s=256 leaves =256, which parse_size refuses.
      value = arg.substr(2);
      size_given = true;
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
    // Tests size_given and not whether value is empty, so that --size= with nothing after it is
    // reported. When the option is repeated the last size holds.
    if (size_given && !parse_size(value, a.size)) {
      error =
          "size must be a whole number from 1 to " + std::to_string(MAX_SIZE) + ": '" + value + "'";
      return false;
    }
  }
  return true;
}

// False when the path and its terminator do not fit; the array is then left as it was.
bool remember(char* room, const std::string& path) {
  if (path.size() >= PATH_ROOM) return false;
  std::memcpy(room, path.c_str(), path.size() + 1);
  return true;
}

int thumbnail(const std::string& input, const std::string& output, int size) {
  // Not blocking, so a FIFO in the film's place cannot hold the open.
  int fd = open(input.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failed("cannot open " + input + ": " + std::strerror(errno));
  struct stat st {};
  // Asks about the open descriptor and not the path, so the file checked is the one that will be
  // read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return failed(input + ": not a plain file");
  }
  // Must come before anything is written: the finished picture replaces whatever has the output's
  // name, which would be the film.
  if (is_the_input(st, output)) {
    close(fd);
    return failed(output + ": is the film itself; give another name for the picture");
  }
  FileSource source(fd, static_cast<uint64_t>(st.st_size));
  std::string film, error;
  bool cut = first_picture_film(source, film, error);
  // The cut film is in memory by now, so the source is not needed for playing.
  close(fd);
  if (!cut) return failed(input + ": " + error);

  HostPrivateFolder folder;
  bool made = false;
  {
    // The folder is made and both names are noted with the signals held; one that strikes in
    // between waits until the handler can find what to remove.
    EndingSignalsHeld held;
    made = folder.create(PROGRAM, error) && remember(g_work_folder, folder.path()) &&
           remember(g_work_film, folder.path() + "/FIRST.ZM");
  }
  if (!made) return failed("cannot make a working folder: " + error);
  ScreenPicture screen;
  bool played = play_first_picture(film, folder.path(), screen, error);
  // The names are cleared only after the removal: a signal that strikes during it still finds
  // them.
  folder.remove();
  g_work_film[0] = '\0';
  g_work_folder[0] = '\0';
  if (!played) return failed(input + ": " + error);

  ThumbnailSize shape = four_by_three(size);
  std::vector<uint32_t> pixels =
      area_scale(screen.pixels, screen.width, screen.height, shape.width, shape.height);
  if (!write_png_atomically(output, pixels, shape.width, shape.height, error))
    return failed(output + ": " + error);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  host_open_closed_standard_streams();
  Arguments a;
  std::string error;
  // The whole line is parsed before anything is acted on, so a bad option is an error even after
  // -h.
  if (!parse(argc, argv, a, error)) return usage_error(error);
  if (a.help) {
    print_help();
    return 0;
  }
  if (a.version) {
    std::printf("%s %s\n", PROGRAM, VERSION);
    return 0;
  }
  // Checked after help and version, which need no files.
  if (a.files.size() != 2) return usage_error("want INPUT and OUTPUT");
  struct sigaction ending {};
  ending.sa_handler = on_signal;
  sigemptyset(&ending.sa_mask);
  for (int number : {SIGALRM, SIGTERM, SIGINT, SIGHUP}) sigaction(number, &ending, nullptr);
  // Started only once the handler is in place: the default action of SIGALRM would end the run and
  // leave the working folder behind.
  alarm(TIME_LIMIT_SECONDS);
  // Only the input goes through host_film_path; the output is used as it was typed.
  return thumbnail(host_film_path(a.files[0]), a.files[1], a.size);
}
