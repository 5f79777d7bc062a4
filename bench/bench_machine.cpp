/*
 * Boots the virtual PC for a benchmark, reads the process's processor time, and routes sound into
 * a per-process file that lasts from start_disk_audio to stop_disk_audio.
 */
#include "bench/bench_machine.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/devices/keyboard.h"
#include "platform/host/audio_out.h"
#include "platform/host/boot.h"
#include "viewer/shell/viewer_state.h"

namespace {
constexpr double MICROSECONDS = 1e6;
}  // namespace

void boot_bench_machine(ClockMode mode, const std::string& folder, bool card) {
  MachineConfig machine;
  machine.clock = mode;
  if (card) machine.sound_card = SoundCardChoice::SOUND_BLASTER;
  boot_platform(machine, dos_config_over_folder(folder));
  keyboard_set_exhausted_query([] { return false; });
  reset_viewer_state();
}

double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // Whole seconds and microseconds are summed apart: 1.5 s user and 0.7 s system give 1 + 1200000
  // / 1e6 = 2.2.
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / MICROSECONDS;
}

std::string disk_audio_file() { return "/tmp/zm_bench_audio_" + std::to_string(getpid()) + ".raw"; }

void start_disk_audio(bool device) {
  // Set before audio_out_start, because SDL reads these when it opens audio; the 1 replaces a
  // value already set.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", disk_audio_file().c_str(), 1);
  AudioOutOptions options;
  options.device = device;
  std::string error, warning;
  audio_out_start(options, error, warning);
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
}

void stop_disk_audio() {
  std::string error;
  audio_out_stop(error);
  // Samples must be read before this call, which deletes them.
  std::remove(disk_audio_file().c_str());
}
