/*
 * Gives each fuzz input a newly booted machine over a host folder that is shared by the runs of
 * one process. boot_fuzz_machine stores the input there, boots, then resets the viewer and
 * converter state. The other functions look at the folder or compare memory figures that the
 * caller took after the boot.
 */
#include "fuzz/fuzz_machine.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "converters/converter_state.h"
#include "platform/host/boot.h"
#include "platform/machine/heap.h"
#include "viewer/anim/extended_memory.h"
#include "viewer/anim/loader.h"
#include "viewer/shell/viewer_state.h"

namespace {

// The drive folder of every run, removed when the fuzzer exits.
class FuzzRoot {
 public:
  FuzzRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zmfuzz-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so `pattern` holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~FuzzRoot() {
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy's destructor would remove the folder while the original still needs it.
  FuzzRoot(const FuzzRoot&) = delete;
  FuzzRoot& operator=(const FuzzRoot&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& fuzz_root() {
  // Created on the first call and kept until the process exits normally.
  static const FuzzRoot root;
  return root.path();
}

}  // namespace

void boot_fuzz_machine(const uint8_t* data, size_t size, bool card) {
  const std::string& root = fuzz_root();
  {
    // The stream closes at the end of this block, so the input is in the file before the machine
    // boots.
    std::ofstream out(std::filesystem::path(root) / FUZZ_FILE_NAME,
                      std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  MachineConfig machine;
  machine.clock = ClockMode::SIMULATED;
  machine.heap_kb = 600;
  machine.xms_present = true;
  machine.xms_kb = FUZZ_XMS_KB;
  if (card) machine.sound_card = SoundCardChoice::SOUND_BLASTER;
  boot_platform(machine, dos_config_over_folder(root));
  reset_viewer_state();
  animation.xms_present = xms_detect();
  reset_converter_state();
}

std::string fuzz_file_bytes() {
  std::ifstream in(std::filesystem::path(fuzz_root()) / FUZZ_FILE_NAME, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string fuzz_file_path() {
  return (std::filesystem::path(fuzz_root()) / FUZZ_FILE_NAME).string();
}

bool fuzz_file_exists(const char* name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(fuzz_root()) / name, ec);
}

void check_heap_restored(uint32_t free_before) {
  // Tested for equality, so a surplus stops the run just as a leak does.
  if (heap_free_bytes() != free_before) {
    std::fprintf(stderr, "heap not restored: %u free before, %u after\n", free_before,
                 heap_free_bytes());
    std::abort();
  }
}

void check_xms_restored(uint16_t free_kb_before) {
  if (xms_free_kb() != free_kb_before) {
    std::fprintf(stderr, "extended memory not restored: %u KB free before, %u after\n",
                 free_kb_before, xms_free_kb());
    std::abort();
  }
}
