/*
 * Reads the version byte at the start of a film and hands the open file to the matching inspector,
 * which fills in a single report. Whatever fails becomes a problem in that report, so the caller
 * gets a report back on each path. The inspectors can return here through describe_frames, which
 * lists the frames, checks them and then works out the playing time.
 */
#include "programs/inspect/inspect_film.h"

#include <memory>

#include "common/format/animation_format.h"
#include "programs/inspect/film_parts.h"
#include "programs/inspect/frame_listing.h"
#include "programs/inspect/play_time.h"

namespace inspect {

std::string field_text(const uint8_t* field, size_t size) {
  // The extra zeroed byte leaves room for an end mark after a field of full size.
  char plain[ZM_TEXT_FIELD_SIZE + 1] = {};
  decode_text_field(field, size < ZM_TEXT_FIELD_SIZE ? size : ZM_TEXT_FIELD_SIZE, plain);
  return plain;
}

void describe_frames(FilmReport& r, const std::vector<uint8_t>& list) {
  r.frames = list_frames(list, r.picture_count);
  frame_warnings(r.frames, r.sound_count, r.warnings);
  check_chains(r.frames, r.path, r.warnings);
  // Any problem already added leaves the playing time as it was, so inspectors must report theirs
  // before they call this.
  if (!r.problems.empty()) return;
  std::vector<std::optional<uint64_t>> clip_ms;
  for (const ClipInfo& c : r.clips) clip_ms.push_back(c.duration_ms);
  r.playing_time = playing_time(list, r.picture_count, clip_ms);
}

FilmReport inspect_film(const std::string& path) {
  FilmReport r;
  r.path = path;
  auto file = std::make_unique<FilmFile>();
  std::string error;
  if (!file->open(path, error)) {
    add_problem(r, Stage::FILE, "cannot_open", "cannot be read: " + error);
    return r;
  }
  r.opened = true;
  r.file_size = file->size();
  uint8_t version = 0;
  if (!file->read_exactly(0, 1, &version)) {
    add_problem(r, Stage::LOADER, "cut_short", "the file is empty");
    return r;
  }
  r.version = version;
  switch (version) {
    case ZM_VERSION_1:
      inspect_version_1(*file, r);
      break;
    case ZM_VERSION_2:
      inspect_version_2(*file, r);
      break;
    case ZM_VERSION_3:
      inspect_version_3(*file, r);
      break;
    default:
      add_problem(r, Stage::LOADER, "unknown_version",
                  "version " + std::to_string(version) + " is unknown (only 1, 2 and 3 exist)");
      break;
  }
  return r;
}

}  // namespace inspect
