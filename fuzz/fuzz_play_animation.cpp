// Any frame list: playback stays inside the list, the pictures (one of them
// in extended memory) and the frame buffer, writes nothing into the
// animation's own blocks, and a chain name never holds a path. Keys and waits cannot hold the run
// up: the machine is switched off after 5 ms of machine time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "platform/devices/keyboard.h"
#include "platform/machine/clock.h"
#include "platform/machine/heap.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "viewer/anim/extended_memory.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/player.h"
#include "viewer/playback/timing.h"
#include "viewer/playback/vga_display.h"
#include "viewer/shell/shell_state.h"

namespace {

constexpr uint32_t MAX_LIST_WORDS = 4096;
// A picture of each awkward shape: a dot, a tall strip, the whole screen.
constexpr int16_t SIZES[][2] = {{1, 1}, {3, 200}, {320, 200}};
constexpr int EXTENDED_PICTURE = 2;
constexpr uint32_t FULL_SCREEN_BYTES = 64000;
constexpr uint16_t FULL_SCREEN_KB = 63;

void switch_off(void*, Nanos) { machine_power_off(); }

FarPtr block_with(const std::vector<uint8_t>& bytes) {
  FarPtr p = heap_alloc(static_cast<uint32_t>(bytes.size()));
  if (p.is_null()) std::abort();
  mem_copy_in(p, bytes.data(), static_cast<uint32_t>(bytes.size()));
  return p;
}

bool unchanged(FarPtr p, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> now(bytes.size());
  mem_copy_out(now.data(), p, static_cast<uint32_t>(now.size()));
  return now == bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  boot_fuzz_machine(nullptr, 0);
  timing.speed_index = 0;
  timing.speed_value = SPEED_TABLE[0];
  keyboard_set_exhausted_query([] { return false; });

  std::vector<std::vector<uint8_t>> pixels;
  for (uint16_t i = 0; i < 3; ++i) {
    pixels.emplace_back(static_cast<size_t>(SIZES[i][0]) * SIZES[i][1],
                        static_cast<uint8_t>(i + 1));
    animation.pictures.width[i] = SIZES[i][0];
    animation.pictures.height[i] = SIZES[i][1];
    animation.pictures.conventional[i] = block_with(pixels.back());
  }
  // The whole-screen picture is drawn from extended memory.
  animation.transfer_buffer = heap_alloc(TRANSFER_BUFFER_SIZE);
  const uint16_t handle = xms_alloc(FULL_SCREEN_KB);
  if (animation.transfer_buffer.is_null() || handle == 0) std::abort();
  xms_store(FULL_SCREEN_BYTES, animation.pictures.conventional[EXTENDED_PICTURE], handle);
  heap_free(animation.pictures.conventional[EXTENDED_PICTURE]);
  animation.pictures.conventional[EXTENDED_PICTURE] = NULL_FAR;
  animation.pictures.xms_handle[EXTENDED_PICTURE] = handle;
  size_t words = size / 2 < MAX_LIST_WORDS ? size / 2 : MAX_LIST_WORDS;
  std::vector<uint8_t> list(data, data + words * 2);
  animation.frame_list = block_with(list);
  animation.header.picture_count = 3;
  animation.header.frame_list_length = static_cast<uint16_t>(words);
  animation.header.sound_count = 0;

  set_mode_13h();
  const EventId power_off = clock_schedule(clock_now() + 5 * NS_PER_MS, switch_off, nullptr);
  try {
    PlayResult r = play_animation();
    if (r != PLAY_ENDED && r != PLAY_ESCAPED && r != PLAY_CHAIN) std::abort();
    if (r == PLAY_CHAIN) {
      const char* name = shell.current_file_name;
      if (std::strlen(name) > 11 + 3 || std::strpbrk(name, ":\\/") != nullptr) std::abort();
    }
  } catch (const MachinePowerOff&) {
  }
  // A film that ended early leaves the switch-off pending: the checks below
  // are platform calls too, and must not meet it.
  clock_cancel(power_off);
  for (int i = 0; i < 3; ++i)
    if (i != EXTENDED_PICTURE && !unchanged(animation.pictures.conventional[i], pixels[i]))
      std::abort();
  xms_fetch(FULL_SCREEN_BYTES, animation.transfer_buffer, handle);
  if (!unchanged(animation.transfer_buffer, pixels[EXTENDED_PICTURE])) std::abort();
  if (!unchanged(animation.frame_list, list)) std::abort();
  return 0;
}
