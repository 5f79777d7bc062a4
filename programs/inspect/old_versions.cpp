/*
 * Describes version 1 and version 2 films in terms of the film they become after conversion. Each
 * inspector decodes the header, checks the counts against the limits, makes sure the file holds
 * its screens and frame list, and only then reads the list. Exceeding a limit adds a problem but
 * does not stop the reading, so one report can name several. A version 1 list is first turned into
 * the wider entries of later versions, so both inspectors end in the same describe_frames call.
 */
#include "common/format/animation_format.h"
#include "common/format/frame_commands.h"
#include "converters/frame_codes.h"
#include "converters/old_formats.h"
#include "converters/zmconv12/v1_to_v2.h"
#include "programs/inspect/film_parts.h"

namespace inspect {

namespace {

// What the old file holds of its screens and list; false when cut short.
bool screens_and_list_held(FilmFile& file, FilmReport& r, size_t header, uint16_t screens,
                           uint64_t list_bytes, const char* converter) {
  // The sum is made in 64 bits: 65535 screens of 64000 bytes are 4194240000 bytes, too many for a
  // signed 32-bit number. Bytes beyond this end are accepted.
  const uint64_t end = header + uint64_t{SCREEN_BLOCK_SIZE} * screens + list_bytes;
  if (file.size() >= end) return true;
  add_problem(r, Stage::CONVERTER, "cut_short",
              std::to_string(screens) + " screens of 64000 bytes and a frame list of " +
                  std::to_string(list_bytes) + " bytes need " + std::to_string(end) +
                  " bytes, the file has " + std::to_string(file.size()) + ": " + converter +
                  " refuses it");
  return false;
}

void add_pictures(FilmReport& r, uint16_t screens, uint8_t format) {
  // The format indexes the table directly, so callers must pass one that the table has.
  const ScreenFormat& f = SCREEN_FORMATS[format];
  r.picture_count = static_cast<uint16_t>(screens * f.pictures_per_block);
  // Old films have one screen format throughout, so all their pictures get the same size.
  r.pictures.assign(r.picture_count, PictureInfo{f.width, f.height});
  if (r.picture_count == 0) {
    add_problem(r, Stage::LOADER, "no_pictures",
                "it has no screens, so the converted film has no pictures");
  } else if (r.picture_count > ZM_MAX_PICTURES) {
    add_problem(r, Stage::LOADER, "too_many_pictures",
                "the converted film has " + std::to_string(r.picture_count) +
                    " pictures, more than " + std::to_string(ZM_MAX_PICTURES));
  }
}

}  // namespace

void inspect_version_1(FilmFile& file, FilmReport& r) {
  uint8_t h[ANIMATION_HEADER_V1_SIZE] = {};
  // A short file fills only part of the zeroed buffer. The title is taken before the length check
  // so that a cut header can still show what it holds of it.
  const size_t got = file.read_at(0, sizeof h, h);
  r.title = field_text(h + HDR_V1_TITLE, ZM_OLD_TEXT_FIELD_SIZE);
  if (got < sizeof h) {
    add_problem(r, Stage::CONVERTER, "cut_short",
                "the file ends inside its header (" + std::to_string(got) + " of " +
                    std::to_string(sizeof h) + " bytes): zmconv12 refuses it");
    return;
  }
  AnimationHeaderV1 v1;
  // The decoder starts after the version byte, which is the first byte of the file.
  decode_v1_header(h + 1, v1);
  r.screen_count = v1.screen_count;
  r.frame_list_length = v1.frame_count;
  add_warning(r, Stage::CONVERTER, "needs_conversion",
              "version 1: zmconv12 must make it version 2 before the viewer can play it");
  if (v1.screen_count > zmconv12::MAX_SCREEN_BLOCKS) {
    add_problem(r, Stage::CONVERTER, "too_many_screens",
                std::to_string(v1.screen_count) + " screens, more than zmconv12 takes (" +
                    std::to_string(zmconv12::MAX_SCREEN_BLOCKS) + ")");
  }
  if (v1.frame_count > zmconv12::MAX_FRAME_BYTES) {
    add_problem(r, Stage::CONVERTER, "frame_list_too_long",
                std::to_string(v1.frame_count) + " frame-list entries, more than " +
                    std::to_string(zmconv12::MAX_FRAME_BYTES));
  }
  // An empty list does not end the inspection, so the code below must cope with no bytes.
  if (v1.frame_count == 0) add_problem(r, Stage::CONVERTER, "no_frames", "its frame list is empty");
  if (!screens_and_list_held(file, r, sizeof h, v1.screen_count, v1.frame_count, "zmconv12"))
    return;

  // The list gets its memory only after the size check, so a header with a false count cannot ask
  // for more than the file holds.
  std::vector<uint8_t> bytes(v1.frame_count);
  file.read_exactly(sizeof h + uint64_t{SCREEN_BLOCK_SIZE} * v1.screen_count, bytes.size(),
                    bytes.data());
  // The version 1 format is not taken from the header but worked out from the first frame code. An
  // empty list has no such code and counts as full screen.
  const uint8_t format = bytes.empty() ? SCREEN_FORMAT_FULL : v1_screen_format(bytes[0]);
  r.screen_format = format;
  add_pictures(r, v1.screen_count, format);
  // The list the viewer plays once both converters have run.
  std::vector<uint8_t> list(bytes.size() * FRAME_ENTRY_BYTES);
  // Each one-byte code becomes one little-endian entry, so entry i comes from byte i and the entry
  // count in the report stays true. The format must be known by now because the conversion depends
  // on it.
  for (size_t i = 0; i < bytes.size(); ++i)
    write_le16(list.data() + FRAME_ENTRY_BYTES * i, convert_frame_code(bytes[i], format));
  describe_frames(r, list);
}

void inspect_version_2(FilmFile& file, FilmReport& r) {
  uint8_t h[ANIMATION_HEADER_V2_SIZE] = {};
  const size_t got = file.read_at(0, sizeof h, h);
  // Title and author are taken before the length check, as for version 1.
  r.title = field_text(h + HDR_V2_TITLE, ZM_OLD_TEXT_FIELD_SIZE);
  r.author = field_text(h + HDR_V2_AUTHOR, ZM_OLD_TEXT_FIELD_SIZE);
  if (got < sizeof h) {
    add_problem(r, Stage::CONVERTER, "cut_short",
                "the file ends inside its header (" + std::to_string(got) + " of " +
                    std::to_string(sizeof h) + " bytes): zm-conv refuses it");
    return;
  }
  AnimationHeaderV2 v2;
  decode_v2_header(h + 1, v2);
  r.screen_format = v2.screen_format;
  r.screen_count = v2.screen_count;
  r.frame_list_length = v2.frame_count;
  // An unknown format is reported, and add_pictures is then skipped because it would index past
  // the table. The frame list does not depend on the format here and is still read.
  const bool format_known = v2.screen_format < SCREEN_FORMAT_COUNT;
  if (!format_known) {
    add_problem(r, Stage::CONVERTER, "bad_screen_format",
                "screen format " + std::to_string(v2.screen_format) +
                    " is unknown (0, 1 or 2): zm-conv refuses it");
  }
  if (v2.frame_count == 0) add_problem(r, Stage::CONVERTER, "no_frames", "its frame list is empty");
  // This limit is charged to the loader, not to the converter, and the list is still read and
  // described.
  if (v2.frame_count > ZM_MAX_FRAME_LIST_LENGTH) {
    add_problem(r, Stage::LOADER, "frame_list_too_long",
                std::to_string(v2.frame_count) + " frame-list entries, more than " +
                    std::to_string(ZM_MAX_FRAME_LIST_LENGTH));
  }
  if (format_known) add_pictures(r, v2.screen_count, v2.screen_format);
  // The header counts entries, while the size check and the read need bytes.
  const uint64_t list_bytes = uint64_t{FRAME_ENTRY_BYTES} * v2.frame_count;
  if (!screens_and_list_held(file, r, sizeof h, v2.screen_count, list_bytes, "zm-conv")) return;
  std::vector<uint8_t> list(list_bytes);
  file.read_exactly(sizeof h + uint64_t{SCREEN_BLOCK_SIZE} * v2.screen_count, list.size(),
                    list.data());
  describe_frames(r, list);
}

}  // namespace inspect
