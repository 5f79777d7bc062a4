#pragma once
#include "platform/host_only.h"
// The raw file of --dsp-out: every sample value the DSP's DAC puts out, one
// unsigned byte each, in order. Written under a temporary name beside the
// target and moved there only once complete, so a run that fails or is
// cut short never leaves a half-written file under the name asked for.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/os/host_replace.h"

class DspOutFile {
 public:
  // False with a one-line reason when no file can be made beside `path`.
  bool open(const std::string& path, std::string& error);
  void append(uint8_t value);
  // Everything on disk and the file in place; false with a reason when
  // anything failed (whatever stood under the name is then left as it was).
  bool finish(std::string& error);

 private:
  void flush();

  std::string path_;
  HostReplacement file_;
  std::vector<uint8_t> buffer_;
  bool open_ = false;
};
