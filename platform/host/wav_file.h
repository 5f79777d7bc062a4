#pragma once
#include "platform/host_only.h"
// A WAV file written as the sound is made: the platform's one WAV writer.
// It is written as a replacement of the target, whose header is fixed up
// when the recording is finished and which only then takes the name, so a
// run that fails or is cut short never leaves a half-written file there.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/wav_format.h"
#include "platform/host/os/host_replace.h"

class WavFile {
 public:
  WavFile() = default;
  ~WavFile();
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  // False with a one-line reason when no file can be made beside `path`.
  bool open(const std::string& path, const WavFormat& format, std::string& error,
            uint32_t max_data_bytes = WAV_MAX_DATA_BYTES);
  // 16-bit samples; beyond the size limit the rest is left out (see full).
  void append(const int16_t* samples, size_t count);
  // Header fixed up, data on disk, file renamed into place. False with a
  // reason when anything failed: the temporary is removed and whatever
  // stood under the name is left as it was.
  bool finish(std::string& error);
  bool full() const { return full_; }
  // A write has failed: the finish will refuse.
  bool failed() const { return file_.failed(); }
  uint64_t data_bytes() const { return data_bytes_; }

 private:
  void flush();
  void discard();

  HostReplacement file_;
  std::string path_;
  WavFormat format_{};
  uint32_t max_data_bytes_ = 0;
  uint64_t data_bytes_ = 0;
  std::vector<uint8_t> buffer_;
  bool full_ = false;
};
