/*
 * Loads a whole version 1 film into memory, ready to be written as version 2. read_v1_file checks
 * the version byte, then read_body fills `state` with a version 2 header, the screen blocks and
 * the frame bytes, which convert_frame_codes widens to 16-bit entries. The source is closed before
 * the return, and the results wait in `state` for write_v2_file. The next read starts by releasing
 * them.
 */
#include <cstring>

#include "converters/exact_io.h"
#include "converters/frame_codes.h"
#include "converters/front_end.h"
#include "converters/temporary_name.h"
#include "converters/zmconv12/v1_to_v2.h"
#include "platform/dos/dos.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"

namespace zmconv12 {

Zmconv12State state;

void reset_state() { state = Zmconv12State{}; }

namespace {

constexpr uint16_t FRAME_ENTRY_BYTES = 2;

void free_block(FarPtr& block) {
  heap_free(block);
  block = NULL_FAR;
}

ConversionResult read_body(uint16_t file) {
  uint8_t bytes[ANIMATION_HEADER_V1_SIZE - 1] = {};
  print_progress_dot();
  if (!read_exact_bytes(file, bytes, sizeof bytes)) return CONVERT_SOURCE_ERROR;
  AnimationHeaderV1 v1;
  decode_v1_header(bytes, v1);
  AnimationHeaderV2& out = state.header;
  // Starting from an empty header keeps values of the previous film out of fields that version 1
  // does not fill.
  out = AnimationHeaderV2{};
  std::memcpy(out.title, v1.title, ZM_OLD_TEXT_FIELD_SIZE);
  cut_title_at_line_feed(out.title);
  out.screen_count = v1.screen_count;
  out.frame_count = v1.frame_count;
  std::memcpy(out.palette, v1.palette, ZM_PALETTE_SIZE);
  print_progress_dot();
  // The block table and the 16-bit list hold no more.
  if (v1.screen_count > MAX_SCREEN_BLOCKS || v1.frame_count > MAX_FRAME_BYTES)
    return CONVERT_SOURCE_ERROR;

  print_progress_dot();
  for (int block = 0; block < v1.screen_count; ++block) {
    state.screens[block] = heap_alloc(SCREEN_BLOCK_SIZE);
    if (state.screens[block].is_null()) return CONVERT_NO_MEMORY;
    if (!read_exact(file, state.screens[block], SCREEN_BLOCK_SIZE)) return CONVERT_SOURCE_ERROR;
    print_progress_dot();
  }
  state.frame_bytes = heap_alloc(v1.frame_count);  // 0 bytes fails too
  if (state.frame_bytes.is_null()) return CONVERT_NO_MEMORY;
  // One byte in the file becomes a two-byte entry: the limit of 32767 frames gives 65534 bytes.
  state.frame_list = heap_alloc(static_cast<uint32_t>(v1.frame_count) * FRAME_ENTRY_BYTES);
  if (state.frame_list.is_null()) return CONVERT_NO_MEMORY;
  if (!read_exact(file, state.frame_bytes, v1.frame_count)) return CONVERT_SOURCE_ERROR;
  print_progress_dot();
  // The first frame byte decides the format, which must be in the header before
  // convert_frame_codes reads it there. That byte exists, as a count of 0 has already failed at
  // the allocation.
  out.screen_format = v1_screen_format(mem_read8(state.frame_bytes));
  convert_frame_codes();
  return CONVERTED;
}

}  // namespace

void cut_title_at_line_feed(uint8_t* title) {
  for (size_t i = 0; i < ZM_OLD_TEXT_FIELD_SIZE && title[i] != 0; ++i) {
    if (title[i] == STORED_LINE_FEED) {
      // Text behind the cut stays in the field, hidden by the new terminator.
      title[i] = 0;
      return;
    }
  }
}

void convert_frame_codes() {
  for (uint16_t i = 0; i < state.header.frame_count; ++i) {
    const uint8_t b = mem_read8(far_add(state.frame_bytes, i));
    mem_write16(far_add(state.frame_list, static_cast<uint32_t>(i) * FRAME_ENTRY_BYTES),
                convert_frame_code(b, state.header.screen_format));
  }
}

void release_buffers() {
  for (FarPtr& block : state.screens) free_block(block);
  free_block(state.frame_bytes);
  free_block(state.frame_list);
}

ConversionResult read_v1_file(const char* path) {
  release_buffers();
  char temporary[CONVERTER_PATH_SIZE] = {};
  // The name is not used here, but a path too long for the write half is refused before the film
  // is read.
  if (!temporary_name(path, temporary)) return CONVERT_CANNOT_OPEN;
  uint16_t file = 0;
  if (dos_open(path, DOS_OPEN_READ, file) != DOS_OK) return CONVERT_CANNOT_OPEN;
  uint8_t version = 0;
  ConversionResult result = CONVERTED;
  if (!read_exact_bytes(file, &version, 1)) {
    result = CONVERT_SOURCE_ERROR;
  } else if (version != ZM_VERSION_1) {
    result = CONVERT_WRONG_VERSION;
  } else {
    result = read_body(file);
  }
  dos_close(file);
  return result;
}

}  // namespace zmconv12
