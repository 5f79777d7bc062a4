#pragma once
#include "platform/host_only.h"
// The host's sound output through SDL: mono 16-bit samples pushed into
// SDL's queue, which the device drains at its own pace.
#include <cstddef>
#include <cstdint>
#include <string>

class AudioDevice {
 public:
  AudioDevice() = default;
  ~AudioDevice() { close(); }
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // False with a one-line reason when no device opens. It opens paused.
  bool open(uint32_t rate_hz, std::string& error);
  // From now on the device takes what is queued.
  void play();
  void queue(const int16_t* samples, size_t count);
  // Samples pushed that the device has not taken yet.
  size_t queued_samples() const;
  // Lets what is queued play out, waiting at most `max_ms`, then closes.
  void drain_and_close(uint32_t max_ms);
  void close();
  bool is_open() const { return device_ != 0; }

 private:
  uint32_t device_ = 0;
  bool started_ = false;
};
