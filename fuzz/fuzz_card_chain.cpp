// Any clip image on the sound card: every chunk the voice driver gives the
// DMA controller lies inside the clip, the output ends by itself or stops
// when asked, and the driver is then ready for the next clip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_machine.h"
#include "platform/devices/dma.h"
#include "platform/machine/clock.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "viewer/sound/card_path.h"
#include "viewer/sound/sound.h"
#include "viewer/sound/voicedrv/driver_state.h"

namespace {

constexpr size_t MAX_CLIP = 1 << 16;
// Enough for any clip to run its course or be stopped in an endless stretch.
constexpr Nanos PLAY_LIMIT = 5 * NS_PER_S;

// DMA channel 1 as the driver programs it: low byte, high byte after a
// flip-flop clear, then the page.
struct DmaWatch {
  uint32_t clip_first = 0, clip_end = 0;
  uint8_t address[2] = {}, count[2] = {};
  int address_bytes = 0, count_bytes = 0;
};
DmaWatch g_watch;

void watch(void*, uint16_t port, uint8_t value, Nanos) {
  DmaWatch& w = g_watch;
  if (port == DMA_FLIP_FLOP_PORT) w.address_bytes = w.count_bytes = 0;
  if (port == DMA_CH1_ADDRESS_PORT && w.address_bytes < 2) w.address[w.address_bytes++] = value;
  if (port == DMA_CH1_COUNT_PORT && w.count_bytes < 2) w.count[w.count_bytes++] = value;
  if (port != DMA_CH1_PAGE_PORT) return;
  const uint32_t first = static_cast<uint32_t>(value) << 16 | w.address[1] << 8 | w.address[0];
  const uint32_t last = first + (w.count[1] << 8 | w.count[0]);
  // The driver's own interrupt test sends one byte of its status word.
  if (first == linear_address(driver.internal_status) && first == last) return;
  if (first < w.clip_first || last >= w.clip_end) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MAX_CLIP) return 0;
  boot_fuzz_machine(nullptr, 0, true);
  if (sound_init(1) != 1) std::abort();
  const auto length = static_cast<uint32_t>(size);
  const FarPtr block = heap_alloc(length == 0 ? 1 : length);
  if (block.is_null()) std::abort();
  if (length > 0) mem_copy_in(block, data, length);
  g_watch = DmaWatch{linear_address(block), linear_address(block) + length};
  ports_observe_writes(watch, nullptr);

  clip_start(1, VoiceClip{block, length});
  const Nanos until = clock_now() + PLAY_LIMIT;
  while (driver.driver_state != STATE_STOPPED && clock_now() < until) clock_wait_next_event();
  clip_stop(1);
  if (driver.driver_state != STATE_STOPPED || mem_read16(card_status_address()) != 0) std::abort();
  ports_observe_writes(nullptr, nullptr);
  sound_shutdown(1);
  return 0;
}
