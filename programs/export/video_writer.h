#pragma once
// Video files through FFmpeg's libraries: H.264 and AAC in MP4 or Matroska,
// VP9 and Opus in WebM, or, lossless, H.264 in RGB at quantiser 0 (MP4) and
// FFV1 with PCM (Matroska). Each picture keeps the virtual time at which it
// became visible, counted from the first, in microseconds (variable frame
// rate, each time taken anew from the machine's clock, so nothing drifts).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine/clock.h"
#include "programs/export/export_options.h"

struct VideoSettings {
  OutputKind kind = OutputKind::MP4;
  int width = EXPORT_VIDEO_WIDTH, height = EXPORT_VIDEO_HEIGHT;
  bool lossless = false;
  bool sound = true;
  int threads = 0;  // encoder threads; 0: as the encoder likes
};

class VideoWriter {
 public:
  VideoWriter();
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Writes into the open descriptor `fd` (which must allow seeking).
  bool open(int fd, const VideoSettings& settings, std::string& error);
  // A 320 x 200 picture of 0x00RRGGBB pixels, shown from `at` on (ns from
  // the first picture, which is at 0).
  bool picture(const uint32_t* pixels, int width, int height, Nanos at);
  // 48 kHz mono samples, the first at the first picture's time.
  bool sound(const int16_t* samples, size_t count);
  // The last picture held to `end`, everything flushed, the file closed.
  bool finish(Nanos end, std::string& error);
  const std::string& failure() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};
