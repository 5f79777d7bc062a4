// Any file: the probe answers a status, leaves both texts terminated within
// their buffers and allocates nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_machine.h"
#include "platform/machine/heap.h"
#include "viewer/anim/extended_memory.h"
#include "viewer/anim/loader.h"

// Runs probe_header on the input as a film file in a newly booted machine and checks its status,
// texts and version. The memory figures are read after the boot and compared again after
// release_animation.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  boot_fuzz_machine(data, size);
  const uint32_t free_before = heap_free_bytes();
  const uint16_t xms_before = xms_free_kb();
  const LoadStatus status = probe_header(FUZZ_FILE_NAME);
  if (status != LOAD_OK && status != LOAD_UNKNOWN_VERSION && status != LOAD_FILE_ERROR)
    std::abort();
  const LoadedHeader& h = animation.header;
  // The search is bounded by the field, so a missing terminator is noticed without reading past
  // the end.
  if (std::memchr(h.title, 0, sizeof h.title) == nullptr) std::abort();
  if (std::memchr(h.author, 0, sizeof h.author) == nullptr) std::abort();
  if (status == LOAD_OK && (h.version < 1 || h.version > 3)) std::abort();
  release_animation();
  check_heap_restored(free_before);
  check_xms_restored(xms_before);
  return 0;
}
