/*
 * Puts the film into the work folder, boots a virtual PC over that folder, lets the viewer load
 * and play the film, and copies the resulting screen into `out`. The machine and the viewer keep
 * their state outside this function, so the order matters: boot, reset the viewer's state, load,
 * start the display, play, and only then render.
 */
#include "programs/thumbnail/first_picture.h"

#include <unistd.h>

#include <memory>

#include "platform/devices/keyboard.h"
#include "platform/devices/vga.h"
#include "platform/host/boot.h"
#include "platform/host/os/host_files.h"
#include "platform/host/os/host_replace.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/player.h"
#include "viewer/playback/timing.h"
#include "viewer/playback/vga_display.h"

namespace {
// Used both for the host file and for the name the viewer loads, so the two cannot drift apart.
constexpr const char* FILM_NAME = "FIRST.ZM";

// The working copy of someone's film is theirs alone, as the thumbnails
// made of it are by the thumbnail convention.
constexpr uint32_t WORKING_COPY_PERMISSIONS = 0600;

// True only once the replacement has been committed under FILM_NAME.
bool write_working_copy(const std::string& folder_path, const std::string& bytes) {
  HostFile folder;
  if (host_open_folder(folder_path, folder) != 0) return false;
  HostReplacement copy;
  if (copy.begin(folder, FILM_NAME, WORKING_COPY_PERMISSIONS) != 0) return false;
  copy.write_all(bytes.data(), bytes.size());
  return copy.commit() == 0;
}

// Nobody types: the cut film never waits for a key, and the machine must
// not switch off for want of one.
bool never_exhausted() { return false; }
}  // namespace

bool play_first_picture(const std::string& film, const std::string& work_folder, ScreenPicture& out,
                        std::string& error) {
  const std::string path = work_folder + "/" + FILM_NAME;
  if (!write_working_copy(work_folder, film)) {
    error = "cannot write the working copy";
    return false;
  }
  MachineConfig machine;
  machine.clock = ClockMode::SIMULATED;
  machine.xms_present = false;
  boot_platform(machine, dos_config_over_folder(work_folder));
  keyboard_set_exhausted_query(never_exhausted);
  reset_animation_state();
  reset_timing_state();

  bool ok = false;
  try {
    calibrate_delay();
    LoadStatus status = load_animation(FILM_NAME);
    // The display is started only for a film that loaded.
    if (status == LOAD_OK && start_display() == 0) {
      play_animation();
      ok = true;
    } else {
      error = "the viewer cannot play it (load status " + std::to_string(status) + ")";
    }
  } catch (const MachinePowerOff&) {
    error = "the machine switched off";
  }
  // Reached after success and failure alike; rendering needs only the machine's screen, not the
  // file.
  unlink(path.c_str());
  // On failure `out` is left as the caller passed it.
  if (!ok) return false;
  auto frame = std::make_unique<VgaFrame>();
  vga_render(*frame);
  out.width = frame->width;
  out.height = frame->height;
  out.pixels.assign(frame->pixels, frame->pixels + size_t{static_cast<size_t>(frame->width)} *
                                                       static_cast<size_t>(frame->height));
  release_animation();
  return true;
}
