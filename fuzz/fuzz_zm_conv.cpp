// Any file given to ZM-CONV's conversion: a result of the table; a failure
// leaves the file byte for byte; a success leaves a version 3 file whose
// length its header's counts give; the buffers go back to the heap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/format/animation_format.h"
#include "converters/conversion_result.h"
#include "converters/old_formats.h"
#include "converters/zm-conv/v2_to_v3.h"
#include "fuzz/fuzz_machine.h"
#include "platform/machine/heap.h"

namespace {

size_t expected_v3_size(const std::string& source) {
  const auto* s = reinterpret_cast<const uint8_t*>(source.data());
  const ScreenFormat& f = SCREEN_FORMATS[s[HDR_V2_SCREEN_FORMAT]];
  const size_t pictures = static_cast<size_t>(s[HDR_V2_SCREEN_COUNT]) * f.pictures_per_block;
  return ANIMATION_HEADER_SIZE + pictures * (PICTURE_RECORD_SIZE + f.picture_bytes) +
         2 * static_cast<size_t>(read_le16(s + HDR_V2_FRAME_COUNT));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  boot_fuzz_machine(data, size);
  const std::string source(reinterpret_cast<const char*>(data), size);
  const uint32_t free_before = heap_free_bytes();
  if (!zmconv::obtain_screen_buffer()) std::abort();
  const ConversionResult result = zmconv::convert_v2_file(FUZZ_FILE_NAME);
  zmconv::release_buffers();
  zmconv::release_screen_buffer();
  check_heap_restored(free_before);
  if (result >= CONVERSION_RESULT_COUNT) std::abort();
  const std::string now = fuzz_file_bytes();
  if (result != CONVERTED) {
    if (now != source) std::abort();
    return 0;
  }
  if (now.size() != expected_v3_size(source) || now[0] != ZM_VERSION_3) std::abort();
  if (fuzz_file_exists("FUZZ.ZM$")) std::abort();
  return 0;
}
