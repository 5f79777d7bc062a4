/*
 * Loads an animation file into the shared animation object, and frees it again. load_animation
 * opens the file and load_open_file checks memory, version and author, then load_body reads
 * pictures, frame list and clips in file order, each step starting where the last read ended. A
 * picture goes to extended memory when the driver grants a block and to the heap otherwise. A
 * failure or Esc returns at once with the blocks so far still recorded in animation;
 * release_animation frees them, and must also run before another load overwrites the entries.
 * probe_header reads only version and texts, into the same header.
 */
#include "viewer/anim/loader.h"

#include <cstring>

#include "common/format/animation_format.h"
#include "platform/dos/dos.h"
#include "platform/machine/heap.h"
#include "viewer/anim/extended_memory.h"
#include "viewer/textui/keyboard.h"
#include "viewer/textui/main_screen.h"

AnimationState animation;

// Forgets every pointer and handle without freeing anything, so blocks still held must go through
// release_animation first.
void reset_animation_state() { animation = AnimationState{}; }

namespace {

// Below 65536, because a read takes a 16-bit count.
constexpr uint32_t CLIP_PIECE_SIZE = 64000;

// Esc ends the load; any other key typed meanwhile is swallowed.
bool escape_pressed() {
  if (!key_waiting()) return false;
  return read_key() == KEY_ESC;
}

// A read that fails or comes back short: the block would otherwise keep
// whatever it held before.
bool read_exactly(uint16_t handle, FarPtr buffer, uint16_t count) {
  uint16_t done = 0;
  return dos_read(handle, buffer, count, done) == DOS_OK && done == count;
}

// The same test for program variables instead of far memory; load_clip and load_body read their
// small fields through it.
bool read_exactly(uint16_t handle, void* buffer, uint16_t count) {
  uint16_t done = 0;
  return dos_read_bytes(handle, buffer, count, done) == DOS_OK && done == count;
}

// Sizes are read as signed words, so a stored 0xFFFF arrives as -1 and fails the lower bound.
bool picture_size_valid(int16_t width, int16_t height) {
  return width >= 1 && width <= ZM_MAX_PICTURE_WIDTH && height >= 1 &&
         height <= ZM_MAX_PICTURE_HEIGHT;
}

// In the file a clip is a four-byte little-endian length, one byte that is read and dropped, then
// the data.
LoadStatus load_clip(uint16_t handle, int j) {
  uint8_t length_bytes[sizeof(uint32_t)];
  if (!read_exactly(handle, length_bytes, sizeof length_bytes)) return LOAD_FILE_ERROR;
  const uint32_t length = read_le32(length_bytes);
  uint8_t spare = 0;
  if (!read_exactly(handle, &spare, 1)) return LOAD_FILE_ERROR;
  // Recorded before any data is read, so that release_animation finds the block even if the read
  // fails or Esc is pressed.
  animation.clip_table[j] = heap_alloc(length);
  if (animation.clip_table[j].is_null()) return LOAD_NO_MEMORY;
  animation.clip_length[j] = length;

  FarPtr place = animation.clip_table[j];
  uint32_t remaining = length;
  while (remaining > 0) {
    // A clip of 150000 bytes is read as 64000, 64000 and 22000, with Esc looked for before each
    // piece.
    const uint32_t piece = remaining > CLIP_PIECE_SIZE ? CLIP_PIECE_SIZE : remaining;
    if (escape_pressed()) return LOAD_ABORTED;
    if (!read_exactly(handle, place, static_cast<uint16_t>(piece))) return LOAD_FILE_ERROR;
    place = far_add(place, piece);
    remaining -= piece;
  }
  draw_free_memory();
  return LOAD_OK;
}

}  // namespace

// Complements up to the first stored zero, so 0xBE becomes 0x41, the letter A. A second call would
// encode the texts again; load_body makes the one call of a load.
void decode_texts() {
  LoadedHeader& h = animation.header;
  h.title[TEXT_FIELD_SIZE] = '\0';
  h.author[TEXT_FIELD_SIZE] = '\0';
  char* texts[] = {h.title, h.author};
  for (char* text : texts) {
    for (int i = 0; text[i] != '\0'; ++i)
      text[i] = static_cast<char>(~static_cast<uint8_t>(text[i]));
  }
}

// Must run before decode_texts, which overwrites the stored bytes this sum is taken over.
uint16_t author_check_value() {
  uint8_t stored[TEXT_FIELD_SIZE];
  std::memcpy(stored, animation.header.author, TEXT_FIELD_SIZE);
  return author_check_sum(stored, TEXT_FIELD_SIZE);
}

// Needs width[i] and height[i] already set and range-checked, as load_body does, because their
// product is cast to a 16-bit read count.
LoadStatus load_picture(uint16_t handle, int i) {
  PictureStore& store = animation.pictures;
  uint32_t size = static_cast<uint32_t>(store.width[i]) * static_cast<uint32_t>(store.height[i]);
  // Rounds up to whole kilobytes: 320 x 200 is 64000 bytes, or 62.5 KB, and asks for 63.
  const uint16_t kb = static_cast<uint16_t>((size + BYTES_PER_KB - 1) / BYTES_PER_KB);
  // Decided picture by picture: a refused block gives handle 0 and sends just this picture to the
  // heap, so one animation may lie in both kinds of memory.
  store.xms_handle[i] = animation.xms_present ? xms_alloc(kb) : 0;
  if (store.xms_handle[i] != 0) {
    if (escape_pressed()) return LOAD_ABORTED;
    if (!read_exactly(handle, animation.transfer_buffer, static_cast<uint16_t>(size))) {
      return LOAD_FILE_ERROR;
    }
    // The driver moves only even counts; the buffer and the block both
    // have room for the byte after an odd-sized picture.
    if (size % 2 != 0) ++size;
    xms_store(size, animation.transfer_buffer, store.xms_handle[i]);
  } else {
    store.conventional[i] = heap_alloc(size);
    if (store.conventional[i].is_null()) return LOAD_NO_MEMORY;
    if (escape_pressed()) return LOAD_ABORTED;
    if (!read_exactly(handle, store.conventional[i], static_cast<uint16_t>(size))) {
      return LOAD_FILE_ERROR;
    }
  }
  draw_free_memory();
  return LOAD_OK;
}

// Expects the header filled in with its texts still complemented, and the file positioned just
// after the header.
LoadStatus load_body(uint16_t handle) {
  decode_texts();
  const LoadedHeader& h = animation.header;
  if (h.picture_count == 0 || h.frame_list_length == 0) return LOAD_FILE_ERROR;
  // Beyond these the tables would overflow, or the frame list would not
  // fit the one read that fetches it.
  if (h.picture_count > MAX_PICTURES || h.sound_count > MAX_CLIPS ||
      h.frame_list_length > ZM_MAX_FRAME_LIST_LENGTH) {
    return LOAD_FILE_ERROR;
  }
  // Must come before the pictures, since load_picture reads each extended-memory picture through
  // this buffer. It stays allocated after the load because drawing fetches pictures back through
  // it.
  if (animation.xms_present) {
    animation.transfer_buffer = heap_alloc(TRANSFER_BUFFER_SIZE);
    if (animation.transfer_buffer.is_null()) return LOAD_NO_MEMORY;
  }

  for (int i = 0; i < h.picture_count; ++i) {
    uint8_t side[sizeof(int16_t)];
    if (!read_exactly(handle, side, sizeof side)) return LOAD_FILE_ERROR;
    animation.pictures.width[i] = static_cast<int16_t>(read_le16(side));
    if (!read_exactly(handle, side, sizeof side)) return LOAD_FILE_ERROR;
    animation.pictures.height[i] = static_cast<int16_t>(read_le16(side));
    // Checked before load_picture, which computes its block size and read count from these two
    // values.
    if (!picture_size_valid(animation.pictures.width[i], animation.pictures.height[i])) {
      return LOAD_FILE_ERROR;
    }
    const LoadStatus status = load_picture(handle, i);
    if (status != LOAD_OK) return status;
  }

  // Each entry is a 16-bit word, so 3000 entries take 6000 bytes.
  const uint32_t list_bytes = 2u * h.frame_list_length;
  animation.frame_list = heap_alloc(list_bytes);
  if (animation.frame_list.is_null()) return LOAD_NO_MEMORY;
  if (escape_pressed()) return LOAD_ABORTED;
  if (!read_exactly(handle, animation.frame_list, static_cast<uint16_t>(list_bytes))) {
    return LOAD_FILE_ERROR;
  }

  for (int j = 0; j < h.sound_count; ++j) {
    const LoadStatus status = load_clip(handle, j);
    if (status != LOAD_OK) return status;
  }
  return LOAD_OK;
}

namespace {

LoadStatus load_open_file(uint16_t handle) {
  uint32_t length = 0;
  if (dos_file_length(handle, length) != DOS_OK) return LOAD_FILE_ERROR;
  // A quick refusal before anything is allocated, comparing the whole file with heap and extended
  // memory together. Passing it is no promise: each allocation is still tested on its own.
  uint32_t free_memory = heap_free_bytes();
  if (animation.xms_present) free_memory += uint32_t{xms_free_kb()} * BYTES_PER_KB;
  if (length > free_memory) return LOAD_NO_MEMORY;

  uint8_t buffer[ANIMATION_HEADER_SIZE] = {};
  uint16_t done = 0;
  if (dos_read_bytes(handle, buffer, ANIMATION_HEADER_SIZE, done) != DOS_OK || done == 0) {
    return LOAD_FILE_ERROR;
  }
  const uint8_t version = buffer[HDR_VERSION];
  if (version == ZM_VERSION_1 || version == ZM_VERSION_2) return LOAD_NEEDS_UPGRADE;
  if (version != ZM_VERSION_3) return LOAD_UNKNOWN_VERSION;
  // Asked only after the version, so that a short file of an older version still gets
  // LOAD_NEEDS_UPGRADE.
  if (done < ANIMATION_HEADER_SIZE) return LOAD_FILE_ERROR;

  AnimationHeader stored;
  decode_animation_header(buffer, stored);
  LoadedHeader& h = animation.header;
  h.version = stored.version;
  h.screen_format = stored.screen_format;
  h.author_check = stored.author_check;
  std::memcpy(h.title, stored.title, TEXT_FIELD_SIZE);
  std::memcpy(h.author, stored.author, TEXT_FIELD_SIZE);
  // A text that fills its whole field brings no zero of its own, and decode_texts runs until it
  // meets one.
  h.title[TEXT_FIELD_SIZE] = '\0';
  h.author[TEXT_FIELD_SIZE] = '\0';
  h.picture_count = stored.picture_count;
  h.frame_list_length = stored.frame_list_length;
  h.sound_count = stored.sound_count;
  std::memcpy(h.palette, stored.palette, sizeof h.palette);

  // A stored check of 0 means there is none to compare. This has to precede load_body, whose first
  // step decodes the author.
  if (h.author_check != 0 && author_check_value() != h.author_check) return LOAD_FILE_ERROR;
  return load_body(handle);
}

}  // namespace

// All exits of load_open_file come back through here, so the file is closed whether or not the
// load succeeded.
LoadStatus load_animation(const char* path) {
  uint16_t handle = 0;
  if (dos_open(path, DOS_OPEN_READ, handle) != DOS_OK) return LOAD_NOT_FOUND;
  const LoadStatus status = load_open_file(handle);
  dos_close(handle);
  return status;
}

// Serves a complete load and one that broke off alike. Entries are cleared as they are freed, so a
// second call finds no old block to free twice; the header and picture sizes are left as they
// were.
void release_animation() {
  // Every entry, not only those of the last counts: an entry that is set is
  // always a block of ours, and a refused header may carry any count.
  for (FarPtr& block : animation.pictures.conventional) {
    heap_free(block);
    block = NULL_FAR;
  }
  for (FarPtr& block : animation.clip_table) {
    heap_free(block);
    block = NULL_FAR;
  }
  for (uint32_t& length : animation.clip_length) length = 0;
  heap_free(animation.frame_list);
  animation.frame_list = NULL_FAR;
  if (animation.xms_present) {
    for (uint16_t& handle : animation.pictures.xms_handle) {
      if (handle != 0) xms_release(handle);
      handle = 0;
    }
  }
  heap_free(animation.transfer_buffer);
  animation.transfer_buffer = NULL_FAR;
  draw_free_memory();
}

// Overwrites version and texts in the shared header, even while an animation is loaded, but leaves
// counts and palette alone. With an unknown version the previous texts stay, so use them only
// after LOAD_OK.
LoadStatus probe_header(const char* path) {
  uint16_t handle = 0;
  if (dos_open(path, DOS_OPEN_READ, handle) != DOS_OK) return LOAD_NOT_FOUND;
  // Zeroed, so that a file shorter than the probe ends its texts early.
  uint8_t buffer[PROBE_SIZE] = {};
  uint16_t done = 0;
  LoadStatus status = LOAD_OK;
  if (dos_read_bytes(handle, buffer, PROBE_SIZE, done) != DOS_OK) {
    status = LOAD_FILE_ERROR;
  } else {
    LoadedHeader& h = animation.header;
    h.version = buffer[HDR_VERSION];
    // The old field size holds for versions 1 and 2; the version 3 case replaces it.
    size_t title_at = 0, author_at = 0, field = ZM_OLD_TEXT_FIELD_SIZE;
    bool has_author = true;
    switch (h.version) {
      case ZM_VERSION_1:
        title_at = HDR_V1_TITLE;
        has_author = false;
        break;
      case ZM_VERSION_2:
        title_at = HDR_V2_TITLE;
        author_at = HDR_V2_AUTHOR;
        break;
      case ZM_VERSION_3:
        title_at = HDR_TITLE;
        author_at = HDR_AUTHOR;
        field = ZM_TEXT_FIELD_SIZE;
        break;
      default:
        status = LOAD_UNKNOWN_VERSION;
        break;
    }
    if (status == LOAD_OK) {
      // Version 1 has no author, so clearing both texts keeps the author of an earlier file from
      // showing.
      std::memset(h.title, 0, sizeof h.title);
      std::memset(h.author, 0, sizeof h.author);
      decode_text_field(buffer + title_at, field, h.title);
      if (has_author) decode_text_field(buffer + author_at, field, h.author);
    }
  }
  dos_close(handle);
  return status;
}
