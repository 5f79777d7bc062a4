/*
 * Rewrites a version 2 film as version 3, streaming from the source into a temporary file.
 * convert_v2_file checks the version byte and opens the files; write_v3_from_v2 decodes the rest
 * of the header, then writes header, pictures and frame list in that order and stops at the first
 * failure. The far blocks live in the shared `state`: obtain_screen_buffer must have succeeded
 * beforehand, since screen blocks are read into its buffer. Picture buffers and the frame list
 * stay allocated on return, until release_buffers runs.
 */
#include "converters/zm-conv/v2_to_v3.h"

#include <cstring>

#include "converters/exact_io.h"
#include "converters/front_end.h"
#include "converters/temporary_name.h"
#include "platform/dos/dos.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"

namespace zmconv {

ZmConvState state;

void reset_state() { state = ZmConvState{}; }

namespace {

constexpr uint8_t V3_FORMAT_BYTE = 0;
constexpr size_t V3_LEADING_ZEROS = HDR_TITLE - HDR_UNUSED;  // bytes 2..51
constexpr uint16_t NO_SOUND_CLIPS = 0;
constexpr uint16_t FRAME_ENTRY_BYTES = 2;

// Clears the pointer along with the block, so no freed address stays behind in `state`.
void free_block(FarPtr& block) {
  heap_free(block);
  block = NULL_FAR;
}

// Copies tile `tile` of the screen buffer, row by row, into its picture buffer.
void cut_tile(uint8_t format, int tile) {
  const ScreenFormat& f = SCREEN_FORMATS[format];
  const auto row_bytes = static_cast<uint16_t>(f.width);
  // The source advances by a whole screen row and the destination by the tile's own width, so the
  // picture comes out packed, with no gap between its rows.
  for (int row = 0; row < f.height; ++row) {
    mem_move(far_add(state.tiles[tile], static_cast<uint32_t>(row) * row_bytes),
             far_add(state.screen_buffer,
                     tile_offset(format, tile) + static_cast<uint32_t>(row) * SCREEN_ROW_BYTES),
             row_bytes);
  }
}

// `pictures` counts the cut pictures, not the screen blocks: 3 blocks of 4 pictures would be
// stored as 12.
ConversionResult write_header(uint16_t target, const AnimationHeaderV2& v2, uint16_t pictures) {
  const uint8_t start[] = {ZM_VERSION_3, V3_FORMAT_BYTE};
  print_progress_dot();
  if (!write_exact_bytes(target, start, sizeof start)) return CONVERT_WRITE_ERROR;

  // The old 20-byte texts fill the front of the 40-byte fields, stored bytes unchanged.
  uint8_t texts[V3_LEADING_ZEROS + 2 * ZM_TEXT_FIELD_SIZE] = {};
  // The array starts out zeroed, which supplies the leading zeros as well as the rest of both text
  // fields.
  std::memcpy(texts + V3_LEADING_ZEROS, v2.title, ZM_OLD_TEXT_FIELD_SIZE);
  std::memcpy(texts + V3_LEADING_ZEROS + ZM_TEXT_FIELD_SIZE, v2.author, ZM_OLD_TEXT_FIELD_SIZE);
  print_progress_dot();
  if (!write_exact_bytes(target, texts, sizeof texts)) return CONVERT_WRITE_ERROR;

  uint8_t counts[4] = {};
  write_le16(counts, pictures);
  write_le16(counts + 2, v2.frame_count);
  print_progress_dot();
  if (!write_exact_bytes(target, counts, sizeof counts)) return CONVERT_WRITE_ERROR;

  uint8_t sounds[2] = {};
  write_le16(sounds, NO_SOUND_CLIPS);
  print_progress_dot();
  if (!write_exact_bytes(target, sounds, sizeof sounds) ||
      !write_exact_bytes(target, v2.palette, ZM_PALETTE_SIZE))
    return CONVERT_WRITE_ERROR;
  return CONVERTED;
}

ConversionResult write_pictures(uint16_t source, uint16_t target, const AnimationHeaderV2& v2) {
  const ScreenFormat& f = SCREEN_FORMATS[v2.screen_format];
  print_progress_dot();
  for (int t = 0; t < f.pictures_per_block; ++t) {
    state.tiles[t] = heap_alloc(f.picture_bytes);
    if (state.tiles[t].is_null()) return CONVERT_NO_MEMORY;
    // Counted after each allocation, so if a later one fails, release_buffers still finds the
    // blocks obtained so far.
    state.tiles_used = static_cast<uint16_t>(t + 1);
  }
  // Built once, because the pictures of a film share one format and so one size; the same record
  // goes in front of each.
  uint8_t size[PICTURE_RECORD_SIZE] = {};
  write_le16(size, static_cast<uint16_t>(f.width));
  write_le16(size + 2, static_cast<uint16_t>(f.height));
  print_progress_dot();
  for (int block = 0; block < v2.screen_count; ++block) {
    if (!read_exact(source, state.screen_buffer, SCREEN_BLOCK_SIZE)) return CONVERT_SOURCE_ERROR;
    if (v2.screen_format == SCREEN_FORMAT_FULL) {
      mem_move(state.tiles[0], state.screen_buffer, SCREEN_BLOCK_SIZE);
    } else {
      for (int t = 0; t < f.pictures_per_block; ++t) cut_tile(v2.screen_format, t);
    }
    print_progress_dot();
    for (int t = 0; t < f.pictures_per_block; ++t) {
      if (!write_exact_bytes(target, size, sizeof size) ||
          !write_exact(target, state.tiles[t], f.picture_bytes))
        return CONVERT_WRITE_ERROR;
      print_progress_dot();
    }
  }
  return CONVERTED;
}

ConversionResult copy_frame_list(uint16_t source, uint16_t target, uint16_t frame_count) {
  // More than 32767 entries pass 65535 bytes, for example 40000 entries make 80000, hence the
  // 32-bit size and the long read and write.
  const uint32_t bytes = static_cast<uint32_t>(frame_count) * FRAME_ENTRY_BYTES;
  state.frame_list = heap_alloc(bytes);  // 0 bytes fails too
  // A film with a frame count of 0 ends here as well, with CONVERT_NO_MEMORY.
  if (state.frame_list.is_null()) return CONVERT_NO_MEMORY;
  if (!read_exact_long(source, state.frame_list, bytes)) return CONVERT_SOURCE_ERROR;
  print_progress_dot();
  if (!write_exact_long(target, state.frame_list, bytes)) return CONVERT_WRITE_ERROR;
  print_progress_dot();
  return CONVERTED;
}

}  // namespace

bool obtain_screen_buffer() {
  // The pointers are overwritten without being freed, so this has to run before a file has
  // allocated its picture buffers.
  for (FarPtr& tile : state.tiles) tile = NULL_FAR;
  state.screen_buffer = heap_alloc(SCREEN_BLOCK_SIZE);
  return !state.screen_buffer.is_null();
}

void release_screen_buffer() { free_block(state.screen_buffer); }

void release_buffers() {
  for (uint16_t t = 0; t < state.tiles_used && t < TILE_TABLE_SIZE; ++t) free_block(state.tiles[t]);
  state.tiles_used = 0;
  free_block(state.frame_list);
}

ConversionResult write_v3_from_v2(uint16_t source, uint16_t target) {
  // One byte short of the full header, because the version byte has already been read.
  uint8_t bytes[ANIMATION_HEADER_V2_SIZE - 1] = {};
  print_progress_dot();
  if (!read_exact_bytes(source, bytes, sizeof bytes)) return CONVERT_SOURCE_ERROR;
  AnimationHeaderV2 v2;
  decode_v2_header(bytes, v2);
  print_progress_dot();
  // The tables know formats 0 to 2 only.
  if (v2.screen_format >= SCREEN_FORMAT_COUNT) return CONVERT_SOURCE_ERROR;
  const auto pictures =
      static_cast<uint16_t>(v2.screen_count * SCREEN_FORMATS[v2.screen_format].pictures_per_block);
  ConversionResult result = write_header(target, v2, pictures);
  if (result == CONVERTED) result = write_pictures(source, target, v2);
  if (result == CONVERTED) result = copy_frame_list(source, target, v2.frame_count);
  return result;
}

ConversionResult convert_v2_file(const char* path) {
  // Gives back what the previous file left, whether it succeeded or failed, since no path below
  // frees it.
  release_buffers();
  char temporary[CONVERTER_PATH_SIZE] = {};
  if (!temporary_name(path, temporary)) return CONVERT_CANNOT_OPEN;
  uint16_t source = 0;
  if (dos_open(path, DOS_OPEN_READ, source) != DOS_OK) return CONVERT_CANNOT_OPEN;
  uint8_t version = 0;
  ConversionResult result = CONVERTED;
  bool created = false;
  // The version is settled before the temporary is created, so a file of another version leaves
  // nothing new on the disk.
  if (!read_exact_bytes(source, &version, 1)) {
    result = CONVERT_SOURCE_ERROR;
  } else if (version == ZM_VERSION_1) {
    result = CONVERT_WRONG_VERSION;
  } else if (version == ZM_VERSION_3) {
    result = CONVERT_ALREADY_V3;
  } else if (version != ZM_VERSION_2) {
    result = CONVERT_UNKNOWN_VERSION;
  } else {
    uint16_t target = 0;
    if (dos_create(temporary, DOS_ATTR_ARCHIVE, target) != DOS_OK) {
      result = CONVERT_CANNOT_CREATE;
    } else {
      result = write_v3_from_v2(source, target);
      // The close puts the flushed file under its name; a failure there is a write's.
      if (dos_close(target) != DOS_OK && result == CONVERTED) result = CONVERT_WRITE_ERROR;
      // Set even when the writing failed: put_in_place then has a temporary to remove.
      created = true;
    }
  }
  // The source must be closed by now, because put_in_place deletes it by name and gives that name
  // to the temporary.
  dos_close(source);
  return created ? put_in_place(path, temporary, result) : result;
}

}  // namespace zmconv
