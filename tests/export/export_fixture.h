#pragma once
// What the export tests share: the built programs, a run of the viewer that
// renders the display at every frame start (as dump-png would), and our own
// decoding of the files the export writes, back into pictures and times.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/clock.h"
#include "tests/support/e2e/process.h"
#include "tools/zmwriter/zm_writer.h"

std::string built_program(const std::string& name);
// zm-export with `args`, under the time limit of the e2e runs.
RunResult run_export(const std::vector<std::string>& args, const std::string& folder = "");

struct Picture {
  Nanos at = 0;  // from the first picture
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB
};

// The viewer played over `folder` (FILM.ZM and ZMVIEW.CFG there) as the
// export plays it, the display rendered at each frame's scan-out start from
// the first in mode 13h up to the return to text mode; times from the first.
struct ViewerRun {
  std::vector<Picture> frames;  // one per VGA frame
  Nanos end = 0;                // the frame back in text mode
};
ViewerRun play_in_viewer(const std::string& folder);

// The settings file of a run at `speed` with the given sound device byte.
std::string settings_file(uint8_t speed, uint8_t sound_device, uint8_t card_flag);

struct Video {
  int width = 0, height = 0;
  int aspect_num = 0, aspect_den = 0;
  std::vector<Picture> frames;   // times from the stream's start
  std::vector<int16_t> samples;  // PCM tracks only
  bool ok = false;
};
Video decode_video(const std::string& path);

struct GifMovie {
  int width = 0, height = 0;
  bool loops = false;
  std::vector<Picture> frames;  // composited; `at` from the delays before it
  int64_t total_hundredths = 0;
  bool ok = false;
};
GifMovie decode_gif(const std::string& path);

// Pixel (x, y) of block-enlarged picture `p` as a 320 x 200 picture: the
// top-left pixel of each block (`fx` x `fy`, from `left`, `top`).
Picture shrink(const Picture& p, int fx, int fy, int left = 0, int top = 0);
