#pragma once
// Helpers for the backend tests that run the probe program under tmux and
// Xvfb: host processes, files, waiting, PNG pictures.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Path of the probe program in the build tree.
std::string probe_program();
bool tool_available(const char* name);

// A fresh folder removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string path(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
};

// Standard output of a shell command (and whether it exited with 0).
std::string shell_output(const std::string& command, bool* ok = nullptr);
std::string read_text(const std::string& path);
std::vector<std::string> read_lines(const std::string& path);
// Polls `ready` every 20 ms for up to `seconds` of host time.
bool wait_until(const std::function<bool()>& ready, double seconds);

// A child process started without a shell, with extra NAME=value strings in
// its environment; its standard output and error go to `output_path`, and
// descriptor 3 to `fd3_path` when given.
pid_t spawn_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& output_path, const std::string& fd3_path = "");
// Exit status, 128 + signal for a signal, or -1 if it has not ended in time.
int wait_process(pid_t pid, double seconds);
void stop_process(pid_t pid);

// A virtual X display of our own for one test.
class XvfbDisplay {
 public:
  XvfbDisplay() = default;
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;
  bool start(const TempFolder& folder);
  const std::string& name() const { return name_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, row by row
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgb[static_cast<size_t>((y * width + x) * 3)];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};
bool read_png(const std::string& path, RgbImage& image);

// Xvfb, xdotool and import are all there; else the first one missing.
bool have_window_tools(std::string* missing);
// Pixels of a window screenshot that differ from the dump scaled into the
// 4:3 area the window letterboxes (nearest neighbour: each window pixel must
// be a dump pixel at, or next to, where it maps), plus any non-black
// letterbox pixel.
int differing_pixels(const RgbImage& shot, const RgbImage& dump);
