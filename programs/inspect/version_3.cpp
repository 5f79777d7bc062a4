/*
 * Walks a version 3 film from its header through its picture records, frame list and clip records,
 * and fills a FilmReport with what it finds. One running offset is handed from part to part and
 * says where the next one starts, so the parts have to be read in file order. Faults go into the
 * report as problems; the bool results only tell the caller whether the offset still points at the
 * next part. The frame list is described even when it is cut short or a clip behind it is bad, but
 * not when the pictures before it could not be walked.
 */
#include "common/format/animation_format.h"
#include "common/format/frame_commands.h"
#include "programs/inspect/film_parts.h"
#include "programs/inspect/voice_summary.h"

namespace inspect {

namespace {

std::string bytes_text(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// The sizes are signed on purpose: a stored 0xFFFF arrives here as -1 and fails the lower bound.
bool picture_size_valid(int16_t width, int16_t height) {
  return width >= 1 && width <= ZM_MAX_PICTURE_WIDTH && height >= 1 &&
         height <= ZM_MAX_PICTURE_HEIGHT;
}

// Each check stands alone and none stops the walk, so one header can collect several problems and
// its parts are still read with the counts it claims.
void check_counts(FilmReport& r, const AnimationHeader& h) {
  // A stored check value of 0 means there is nothing to compare, so such a film gets no problem
  // whatever its author text is.
  if (h.author_check != 0 && author_check_sum(h.author, ZM_TEXT_FIELD_SIZE) != h.author_check) {
    add_problem(r, Stage::LOADER, "author_check",
                "the author check value does not match the author text");
  }
  if (h.picture_count == 0) add_problem(r, Stage::LOADER, "no_pictures", "it has no pictures");
  if (h.frame_list_length == 0)
    add_problem(r, Stage::LOADER, "no_frames", "its frame list is empty");
  if (h.picture_count > ZM_MAX_PICTURES) {
    add_problem(r, Stage::LOADER, "too_many_pictures",
                std::to_string(h.picture_count) + " pictures, more than " +
                    std::to_string(ZM_MAX_PICTURES));
  }
  if (h.sound_count > ZM_MAX_CLIPS) {
    add_problem(
        r, Stage::LOADER, "too_many_clips",
        std::to_string(h.sound_count) + " clips, more than " + std::to_string(ZM_MAX_CLIPS));
  }
  if (h.frame_list_length > ZM_MAX_FRAME_LIST_LENGTH) {
    add_problem(r, Stage::LOADER, "frame_list_too_long",
                std::to_string(h.frame_list_length) + " frame-list entries, more than " +
                    std::to_string(ZM_MAX_FRAME_LIST_LENGTH));
  }
}

// The picture records from `offset`; false when the list cannot be found
// behind them.
bool read_pictures(FilmFile& file, FilmReport& r, uint16_t count, uint64_t& offset) {
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t record[PICTURE_RECORD_SIZE];
    if (!file.read_exactly(offset, sizeof record, record)) {
      add_problem(r, Stage::LOADER, "cut_short",
                  "the file ends inside the record of picture " + std::to_string(i) + " (offset " +
                      std::to_string(offset) + ")");
      return false;
    }
    const PictureInfo p{static_cast<int16_t>(read_le16(record)),
                        static_cast<int16_t>(read_le16(record + 2))};
    if (!picture_size_valid(p.width, p.height)) {
      add_problem(r, Stage::LOADER, "bad_picture_size",
                  "picture " + std::to_string(i) + " claims " + std::to_string(p.width) + " x " +
                      std::to_string(p.height) + " pixels (at most 320 x 200, at least 1 x 1)");
      return false;
    }
    // One byte a pixel: 320 x 200 takes 64000 bytes. Both factors are at least 1 after the check
    // above, so the casts to unsigned cannot turn a negative size into a huge one.
    const uint64_t pixels = static_cast<uint64_t>(p.width) * static_cast<uint64_t>(p.height);
    // Moved past the record before the test, so that the message below gives the offset of the
    // pixels and not of the record.
    offset += PICTURE_RECORD_SIZE;
    // The pixels are measured but not read. A picture that ends exactly at the end of the file
    // passes.
    if (offset + pixels > file.size()) {
      add_problem(r, Stage::LOADER, "cut_short",
                  "the pixels of picture " + std::to_string(i) + " (" + bytes_text(pixels) +
                      " from offset " + std::to_string(offset) + ") run past the end of the file");
      return false;
    }
    // Only pictures that lie wholly in the file get here, so r.pictures can be shorter than the
    // count claimed in the header.
    r.pictures.push_back(p);
    offset += pixels;
  }
  return true;
}

// The clip records from `offset`; false when one is cut short.
bool read_clips(FilmFile& file, FilmReport& r, uint16_t count, uint64_t& offset) {
  for (uint32_t j = 0; j < count; ++j) {
    uint8_t record[SOUND_RECORD_SIZE];
    if (!file.read_exactly(offset, sizeof record, record)) {
      add_problem(r, Stage::LOADER, "cut_short",
                  "the file ends inside the record of clip " + std::to_string(j) + " (offset " +
                      std::to_string(offset) + ")");
      return false;
    }
    ClipInfo c;
    c.number = j;
    c.offset = offset;
    c.length = read_le32(record);
    const uint64_t data = offset + SOUND_RECORD_SIZE;
    // The whole record was just read, so `data` is at most the file size and the subtraction
    // cannot wrap.
    const uint64_t room = file.size() - data;
    // The smaller of claim and room: a clip claiming 1000 bytes with 600 left holds 600. The
    // result never exceeds the 32-bit length, so the cast loses nothing.
    c.held = static_cast<uint32_t>(c.length < room ? c.length : room);
    // An empty clip is a problem but not the end of the walk: it is still listed, and the next
    // record follows directly behind this one.
    if (c.length == 0) {
      add_problem(r, Stage::LOADER, "clip_empty",
                  "clip " + std::to_string(j) + " is 0 bytes long, which the loader refuses");
    }
    // Needs `held` set, as it bounds what is read of the clip.
    summarize_clip(file, data, c);
    if (c.blocks_cut) {
      add_warning(r, Stage::PLAYER, "clip_blocks_cut",
                  "clip " + std::to_string(j) + " has more than " +
                      std::to_string(MAX_LISTED_BLOCKS) + " blocks: only those are listed");
    }
    // Added before the length test, so a cut clip is still reported with the blocks that were
    // found. `c` has been moved from after this, hence r.clips.back() below.
    r.clips.push_back(std::move(c));
    if (r.clips.back().held < r.clips.back().length) {
      add_problem(r, Stage::LOADER, "cut_short",
                  "clip " + std::to_string(j) + " claims " + bytes_text(r.clips.back().length) +
                      " from offset " + std::to_string(data) + ", but the file holds only " +
                      bytes_text(r.clips.back().held) + " of them");
      return false;
    }
    offset = data + r.clips.back().length;
  }
  return true;
}

}  // namespace

void inspect_version_3(FilmFile& file, FilmReport& r) {
  // Zeroed, so that a short header ends its texts early, as the probe does.
  uint8_t bytes[ANIMATION_HEADER_SIZE] = {};
  const size_t got = file.read_at(0, sizeof bytes, bytes);
  AnimationHeader h;
  decode_animation_header(bytes, h);
  // Both texts are taken before the length test, so a film cut inside its header still shows what
  // there is of them. The counts are copied only from a whole header.
  r.title = field_text(h.title, ZM_TEXT_FIELD_SIZE);
  r.author = field_text(h.author, ZM_TEXT_FIELD_SIZE);
  if (got < ANIMATION_HEADER_SIZE) {
    add_problem(r, Stage::LOADER, "cut_short",
                "the file ends inside its header (" + bytes_text(got) + " of " +
                    std::to_string(ANIMATION_HEADER_SIZE) + ")");
    return;
  }
  r.screen_format = h.screen_format;
  r.picture_count = h.picture_count;
  r.frame_list_length = h.frame_list_length;
  r.sound_count = h.sound_count;
  check_counts(r, h);

  uint64_t offset = ANIMATION_HEADER_SIZE;
  if (!read_pictures(file, r, h.picture_count, offset)) return;
  // Widened before multiplying, so the product is worked out in 64 bits.
  const uint64_t list_bytes = uint64_t{FRAME_ENTRY_BYTES} * h.frame_list_length;
  std::vector<uint8_t> list(list_bytes);
  const size_t listed = file.read_at(offset, list.size(), list.data());
  // Drops the zeros behind the bytes really read, which would otherwise be described as frame
  // entries.
  list.resize(listed);
  if (listed < list_bytes) {
    add_problem(r, Stage::LOADER, "cut_short",
                "the frame list (" + bytes_text(list_bytes) + " from offset " +
                    std::to_string(offset) + ") runs past the end of the file");
  } else {
    offset += list_bytes;
    // The offset marks the end of the last clip only when read_clips succeeds, so it has to be
    // tested first.
    if (read_clips(file, r, h.sound_count, offset) && offset < file.size()) {
      add_warning(r, Stage::LOADER, "trailing_bytes",
                  bytes_text(file.size() - offset) + " after the last part, never read");
    }
  }
  // Comes last, when the report already holds the pictures and clips that could be read.
  describe_frames(r, list);
}

}  // namespace inspect
