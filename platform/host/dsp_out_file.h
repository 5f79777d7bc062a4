#pragma once
#include "platform/host_only.h"
// The raw file of --dsp-out: every sample value the DSP's DAC puts out, one
// unsigned byte each, in order. Written under a temporary name beside the
// target and moved there only once complete, so a run that fails or is
// cut short never leaves a half-written file under the name asked for.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/wav_format.h"
#include "platform/host/os/host_replace.h"

// As much as a WAV file holds: an endless film does not fill the disk.
constexpr uint64_t DSP_OUT_MAX_BYTES = WAV_MAX_DATA_BYTES;

class DspOutFile {
 public:
  // False with a one-line reason when no file can be made beside `path`.
  bool open(const std::string& path, std::string& error, uint64_t max_bytes = DSP_OUT_MAX_BYTES);
  // Beyond the size limit the rest is left out (see full).
  void append(uint8_t value);
  bool full() const { return full_; }
  // Everything on disk and the file in place; false with a reason when
  // anything failed (whatever stood under the name is then left as it was).
  bool finish(std::string& error);

 private:
  void flush();

  std::string path_;
  HostReplacement file_;
  std::vector<uint8_t> buffer_;
  bool open_ = false;
  uint64_t max_bytes_ = 0;
  uint64_t bytes_ = 0;
  bool full_ = false;
};
