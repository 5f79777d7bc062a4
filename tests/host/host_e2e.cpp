/*
 * Runs programs for the backend tests and compares the pictures they produce. spawn_process starts
 * a child with its output sent to files, wait_process polls for its end and stop_process forces
 * it; XvfbDisplay builds on these to keep an X server for its own lifetime. All waiting goes
 * through wait_until, so every wait has a limit. For pictures, read_png fills an RgbImage and
 * differing_pixels compares two of them.
 */
#include "tests/host/host_e2e.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/host/window_backend.h"

extern char** environ;

namespace fs = std::filesystem;

// If the link cannot be read, self stays empty and the result is the bare program name.
std::string probe_program() {
  // Built beside the test program.
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "zm_backend_probe").string();
}

bool tool_available(const char* name) {
  bool ok = false;
  shell_output(std::string("command -v ") + name + " >/dev/null 2>&1", &ok);
  return ok;
}

// mkdtemp replaces the X's in place, so it needs a writable string, which then holds the real
// name.
TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "zmhost-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

// Captures standard output only. `ok` becomes true just for exit status 0; a signal, another
// status or a failed popen gives false.
std::string shell_output(const std::string& command, bool* ok) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (ok) *ok = false;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int status = pclose(pipe);
  if (ok) *ok = status == 0;
  return out;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_text(path));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The condition is tested before the deadline, so it runs at least once even with a limit of 0,
// and once more after the last sleep.
bool wait_until(const std::function<bool()>& ready, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

pid_t spawn_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& output_path, const std::string& fd3_path) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const std::string& extra : env) {
    // The name keeps its '=', so "TERM=x" drops "TERM=xterm" but not "TERMINFO=...". Each extra
    // must contain '=': without one the name is empty and matches every entry.
    std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(environment, [&](const std::string& have) { return have.rfind(name, 0) == 0; });
    environment.push_back(extra);
  }
  // These point into the strings, so they are collected only once `environment` has stopped
  // changing.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Actions run in the order added: descriptor 1 must already be the output file when it is copied
  // to 2.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!fd3_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 3, fd3_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Collects the child, so a pid can be waited for successfully once; a second call uses up its time
// and returns -1. A child ended by SIGTERM (15) gives 143.
int wait_process(pid_t pid, double seconds) {
  int result = -1;
  wait_until(
      [&] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      seconds);
  return result;
}

void stop_process(pid_t pid) {
  // kill treats 0 and negative ids as groups of processes, so the -1 of a failed spawn must stop
  // here.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (wait_process(pid, 5) < 0) {
    kill(pid, SIGKILL);
    wait_process(pid, 5);
  }
}

XvfbDisplay::~XvfbDisplay() { stop_process(pid_); }

bool XvfbDisplay::start(const TempFolder& folder) {
  std::string number_file = folder.path("xvfb-display");
  // The server picks a free display itself and writes its number to fd 3.
  pid_ =
      spawn_process({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                    {}, folder.path("xvfb-output"), number_file);
  if (pid_ < 0) return false;
  bool up = wait_until(
      [&] {
        // The newline marks the number as complete: "1" might be the start of "12".
        std::string text = read_text(number_file);
        return !text.empty() && text.back() == '\n';
      },
      20);
  if (!up) return false;
  std::string text = read_text(number_file);
  name_ = ":" + text.substr(0, text.size() - 1);
  return true;
}

bool read_png(const std::string& path, RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // Must be set before PNG_IMAGE_SIZE, which depends on it: 3 bytes a pixel with no row padding,
  // as RgbImage::at expects.
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
  bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

bool have_window_tools(std::string* missing) {
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (!tool_available(tool)) {
      *missing = tool;
      return false;
    }
  }
  return true;
}

// An empty shot gives 0, the same as a perfect match, so check that read_png succeeded first. A
// 1280x1024 shot holds a 4:3 picture of about 1280x960, with bars of 32 rows above and below.
int differing_pixels(const RgbImage& shot, const RgbImage& dump) {
  double scale = std::min(shot.width / double(WINDOW_LOGICAL_WIDTH),
                          shot.height / double(WINDOW_LOGICAL_HEIGHT));
  int vw = int(WINDOW_LOGICAL_WIDTH * scale), vh = int(WINDOW_LOGICAL_HEIGHT * scale);
  int vx = (shot.width - vw) / 2, vy = (shot.height - vh) / 2;
  int differing = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      uint32_t seen = shot.at(x, y);
      if (x < vx || x >= vx + vw || y < vy || y >= vy + vh) {
        differing += seen != 0;
        continue;
      }
      // Maps the centre of the window pixel: with a dump 320 wide shown at 1280, column 5 gives
      // 5.5 * 320 / 1280 = 1.375, so 1.
      int sx = int((x - vx + 0.5) * dump.width / vw), sy = int((y - vy + 0.5) * dump.height / vh);
      bool found = false;
      // One pixel of slack each way absorbs rounding differences in scaling; the colour must still
      // match exactly. Neighbours beyond the dump's edge are skipped before at() is called.
      for (int dy = -1; dy <= 1 && !found; ++dy) {
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          int px = sx + dx, py = sy + dy;
          found =
              px >= 0 && py >= 0 && px < dump.width && py < dump.height && dump.at(px, py) == seen;
        }
      }
      differing += !found;
    }
  }
  return differing;
}
