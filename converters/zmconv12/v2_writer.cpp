#include "converters/exact_io.h"
#include "converters/front_end.h"
#include "converters/temporary_name.h"
#include "converters/zmconv12/v1_to_v2.h"
#include "platform/dos/dos.h"

namespace zmconv12 {

namespace {

constexpr uint16_t FRAME_ENTRY_BYTES = 2;

// The header's fields in the order they are written, a dot in front of each.
struct HeaderPiece {
  size_t from, to;
};
constexpr HeaderPiece HEADER_PIECES[] = {
    {HDR_VERSION, HDR_V2_TITLE},                  // version and screen format
    {HDR_V2_TITLE, HDR_V2_SCREEN_COUNT},          // title and the empty author
    {HDR_V2_SCREEN_COUNT, HDR_V2_RESERVED},       // N and F
    {HDR_V2_RESERVED, ANIMATION_HEADER_V2_SIZE},  // reserved zeros and palette
};

ConversionResult write_body(uint16_t file) {
  uint8_t header[ANIMATION_HEADER_V2_SIZE] = {};
  encode_v2_header(state.header, header);
  for (const HeaderPiece& piece : HEADER_PIECES) {
    print_progress_dot();
    if (!write_exact_bytes(file, header + piece.from, static_cast<uint16_t>(piece.to - piece.from)))
      return CONVERT_WRITE_ERROR;
  }
  print_progress_dot();
  for (int block = 0; block < state.header.screen_count; ++block) {
    if (!write_exact(file, state.screens[block], SCREEN_BLOCK_SIZE)) return CONVERT_WRITE_ERROR;
    print_progress_dot();
  }
  const uint32_t list_bytes = static_cast<uint32_t>(state.header.frame_count) * FRAME_ENTRY_BYTES;
  if (!write_exact_long(file, state.frame_list, list_bytes)) return CONVERT_WRITE_ERROR;
  print_progress_dot();
  return CONVERTED;
}

}  // namespace

ConversionResult write_v2_file(const char* path) {
  char temporary[CONVERTER_PATH_SIZE] = {};
  if (!temporary_name(path, temporary)) return CONVERT_CANNOT_CREATE;
  uint16_t file = 0;
  if (dos_create(temporary, DOS_ATTR_ARCHIVE, file) != DOS_OK) return CONVERT_CANNOT_CREATE;
  ConversionResult result = write_body(file);
  // The close puts the flushed file under its name; a failure there is a write's.
  if (dos_close(file) != DOS_OK && result == CONVERTED) result = CONVERT_WRITE_ERROR;
  return put_in_place(path, temporary, result);
}

}  // namespace zmconv12
