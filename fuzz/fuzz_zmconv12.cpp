// Any file given to ZMCONV12's two halves: a result of the table; a failure
// leaves the file byte for byte; a success leaves a version 2 file whose
// length its counts give; the buffers go back to the heap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/format/animation_format.h"
#include "converters/conversion_result.h"
#include "converters/zmconv12/v1_to_v2.h"
#include "fuzz/fuzz_machine.h"
#include "platform/machine/heap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  boot_fuzz_machine(data, size);
  const std::string source(reinterpret_cast<const char*>(data), size);
  const uint32_t free_before = heap_free_bytes();
  ConversionResult result = zmconv12::read_v1_file(FUZZ_FILE_NAME);
  if (result == CONVERTED) result = zmconv12::write_v2_file(FUZZ_FILE_NAME);
  const AnimationHeaderV2 header = zmconv12::state.header;
  zmconv12::release_buffers();
  check_heap_restored(free_before);
  if (result >= CONVERSION_RESULT_COUNT) std::abort();
  const std::string now = fuzz_file_bytes();
  if (result != CONVERTED) {
    if (now != source) std::abort();
    return 0;
  }
  const size_t expected = ANIMATION_HEADER_V2_SIZE +
                          static_cast<size_t>(header.screen_count) * SCREEN_BLOCK_SIZE +
                          2 * static_cast<size_t>(header.frame_count);
  if (now.size() != expected || now[0] != ZM_VERSION_2 || header.screen_format > 1) std::abort();
  if (fuzz_file_exists("FUZZ.ZM$")) std::abort();
  return 0;
}
