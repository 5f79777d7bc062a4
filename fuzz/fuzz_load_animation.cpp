// Any file: the load ends with a status, stays inside its tables and
// blocks, and release_animation gives every block back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/format/animation_format.h"
#include "fuzz/fuzz_machine.h"
#include "platform/machine/heap.h"
#include "viewer/anim/extended_memory.h"
#include "viewer/anim/loader.h"

// Boots a machine with the input as its film file, loads the film, releases it and compares free
// heap and extended memory with the figures from before the load. Those are taken after the boot,
// so what the boot itself uses does not count. The release and both comparisons also run when the
// load reports a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  boot_fuzz_machine(data, size);
  const uint32_t free_before = heap_free_bytes();
  const uint16_t xms_before = xms_free_kb();
  const LoadStatus status = load_animation(FUZZ_FILE_NAME);
  switch (status) {
    case LOAD_OK:
    case LOAD_UNKNOWN_VERSION:
    case LOAD_NO_MEMORY:
    case LOAD_FILE_ERROR:
    case LOAD_NEEDS_UPGRADE:
      break;
    default:
      std::abort();
  }
  if (status == LOAD_OK) {
    const LoadedHeader& h = animation.header;
    if (h.picture_count == 0 || h.picture_count > MAX_PICTURES || h.sound_count > MAX_CLIPS ||
        h.frame_list_length == 0 || h.frame_list_length > ZM_MAX_FRAME_LIST_LENGTH) {
      std::abort();
    }
    for (int i = 0; i < h.picture_count; ++i) {
      // Exactly one home a picture.
      const bool extended = animation.pictures.xms_handle[i] != 0;
      // Stops when both homes are set or neither is: a picture with a handle must have a null
      // pointer.
      if (animation.pictures.conventional[i].is_null() != extended) std::abort();
    }
  }
  release_animation();
  check_heap_restored(free_before);
  check_xms_restored(xms_before);
  return 0;
}
