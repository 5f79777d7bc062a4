#include "platform/host/audio_device.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Frames the device takes at a time: small, so what is queued is heard soon.
constexpr Uint16 DEVICE_BUFFER_FRAMES = 256;
constexpr Uint32 DRAIN_POLL_MS = 2;

// The sound libraries under SDL print their own complaints while SDL tries
// one after another; the one line that matters is the caller's.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};
}  // namespace

bool AudioDevice::open(uint32_t rate_hz, std::string& error) {
  close();
  QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  started_ = true;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate_hz);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = DEVICE_BUFFER_FRAMES;
  want.callback = nullptr;  // fed through SDL_QueueAudio
  SDL_AudioSpec have{};
  // SDL converts to whatever the device takes.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    error = SDL_GetError();
    close();
    return false;
  }
  return true;
}

void AudioDevice::play() {
  if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

void AudioDevice::queue(const int16_t* samples, size_t count) {
  if (device_ == 0 || count == 0) return;
  SDL_QueueAudio(device_, samples, static_cast<Uint32>(count * sizeof(int16_t)));
}

size_t AudioDevice::queued_samples() const {
  if (device_ == 0) return 0;
  return SDL_GetQueuedAudioSize(device_) / sizeof(int16_t);
}

void AudioDevice::drain_and_close(uint32_t max_ms) {
  Uint32 start = SDL_GetTicks();
  while (device_ != 0 && queued_samples() > 0 && SDL_GetTicks() - start < max_ms)
    SDL_Delay(DRAIN_POLL_MS);
  close();
}

void AudioDevice::close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  started_ = false;
}
