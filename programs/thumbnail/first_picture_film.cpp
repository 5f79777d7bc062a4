#include "programs/thumbnail/first_picture_film.h"

#include <cstring>
#include <vector>

#include "common/format/animation_format.h"
#include "converters/frame_codes.h"
#include "converters/old_formats.h"

namespace {

constexpr size_t ENTRY_BYTES = 2;
// What zmconv12 takes of a version 1 film; anything larger it refuses.
constexpr int V1_MAX_SCREENS = 20;
constexpr uint16_t V1_MAX_FRAME_BYTES = 32767;
constexpr uint8_t V1_STORED_LINE_FEED = 0xF5;

// Where the chosen picture lies in the source, and how to cut it out.
struct PictureSource {
  uint64_t offset = 0;
  int16_t width = 0, height = 0;
  uint16_t row_stride = 0;  // bytes from one row to the next in the source
};

struct Film {
  uint8_t title[ZM_TEXT_FIELD_SIZE] = {};  // complemented, as stored
  uint8_t palette[ZM_PALETTE_SIZE] = {};
  uint16_t picture_count = 0;
  std::vector<uint16_t> frames;
};

bool fail(std::string& error, const std::string& why) {
  error = why;
  return false;
}

bool read_frames(FilmSource& source, uint64_t offset, uint16_t count, Film& film) {
  std::vector<uint8_t> bytes(size_t{count} * ENTRY_BYTES);
  if (!source.read(offset, bytes.data(), bytes.size())) return false;
  film.frames.resize(count);
  for (size_t i = 0; i < count; ++i) film.frames[i] = read_le16(&bytes[i * ENTRY_BYTES]);
  return true;
}

// Version 3: every picture record is walked (its size only) and every clip
// record, so a film cut short is refused as the viewer's loader refuses it.
bool read_v3(FilmSource& source, Film& film, std::vector<PictureSource>& pictures,
             std::string& error) {
  uint8_t header[ANIMATION_HEADER_SIZE];
  if (!source.read(0, header, sizeof header)) return fail(error, "the header is cut short");
  AnimationHeader h;
  decode_animation_header(header, h);
  if (h.author_check != 0 && author_check_sum(h.author, ZM_TEXT_FIELD_SIZE) != h.author_check)
    return fail(error, "the author's check value does not match");
  if (h.picture_count == 0 || h.picture_count > ZM_MAX_PICTURES || h.frame_list_length == 0 ||
      h.frame_list_length > ZM_MAX_FRAME_LIST_LENGTH || h.sound_count > ZM_MAX_CLIPS)
    return fail(error, "the header's counts are out of range");
  std::memcpy(film.title, h.title, sizeof film.title);
  std::memcpy(film.palette, h.palette, sizeof film.palette);
  film.picture_count = h.picture_count;
  uint64_t at = ANIMATION_HEADER_SIZE;
  pictures.resize(h.picture_count);
  for (PictureSource& p : pictures) {
    uint8_t record[PICTURE_RECORD_SIZE];
    if (!source.read(at, record, sizeof record)) return fail(error, "a picture is cut short");
    p.width = static_cast<int16_t>(read_le16(record));
    p.height = static_cast<int16_t>(read_le16(record + 2));
    if (p.width < 1 || p.width > ZM_MAX_PICTURE_WIDTH || p.height < 1 ||
        p.height > ZM_MAX_PICTURE_HEIGHT)
      return fail(error, "a picture's size is out of range");
    p.offset = at + PICTURE_RECORD_SIZE;
    p.row_stride = static_cast<uint16_t>(p.width);
    at = p.offset + static_cast<uint64_t>(p.width) * static_cast<uint64_t>(p.height);
  }
  if (!read_frames(source, at, h.frame_list_length, film))
    return fail(error, "the frame list is cut short");
  at += uint64_t{h.frame_list_length} * ENTRY_BYTES;
  for (int j = 0; j < h.sound_count; ++j) {
    uint8_t record[SOUND_RECORD_SIZE];
    if (!source.read(at, record, sizeof record)) return fail(error, "a sound clip is cut short");
    uint32_t length = read_le32(record);
    at += SOUND_RECORD_SIZE + uint64_t{length};
    if (length == 0 || at > source.size()) return fail(error, "a sound clip is cut short");
  }
  // Pixels are read only for the chosen picture: its end must be there too.
  if (at > source.size()) return fail(error, "the film is cut short");
  return true;
}

// Versions 1 and 2: screen blocks cut into tiles, numbered block by block.
void old_pictures(uint64_t first_block, int blocks, uint8_t format,
                  std::vector<PictureSource>& pictures) {
  const ScreenFormat& f = SCREEN_FORMATS[format];
  for (int b = 0; b < blocks; ++b) {
    for (int t = 0; t < f.pictures_per_block; ++t) {
      PictureSource p;
      p.offset = first_block + uint64_t{SCREEN_BLOCK_SIZE} * static_cast<uint64_t>(b) +
                 tile_offset(format, t);
      p.width = f.width;
      p.height = f.height;
      p.row_stride = SCREEN_ROW_BYTES;
      pictures.push_back(p);
    }
  }
}

void widen_old_title(const uint8_t* stored, Film& film) {
  std::memcpy(film.title, stored, ZM_OLD_TEXT_FIELD_SIZE);
}

bool read_v2(FilmSource& source, Film& film, std::vector<PictureSource>& pictures,
             std::string& error) {
  uint8_t header[ANIMATION_HEADER_V2_SIZE];
  if (!source.read(0, header, sizeof header)) return fail(error, "the header is cut short");
  AnimationHeaderV2 h;
  decode_v2_header(header + 1, h);
  if (h.screen_format >= SCREEN_FORMAT_COUNT) return fail(error, "unknown screen format");
  if (h.frame_count == 0) return fail(error, "the frame list is empty");
  widen_old_title(h.title, film);
  std::memcpy(film.palette, h.palette, sizeof film.palette);
  uint32_t count = uint32_t{h.screen_count} * SCREEN_FORMATS[h.screen_format].pictures_per_block;
  // The converter counts pictures in 16 bits; the viewer takes no more than its tables.
  film.picture_count = static_cast<uint16_t>(count);
  if (film.picture_count == 0 || film.picture_count > ZM_MAX_PICTURES)
    return fail(error, "the picture count is out of range");
  uint64_t list = ANIMATION_HEADER_V2_SIZE + uint64_t{SCREEN_BLOCK_SIZE} * h.screen_count;
  if (!read_frames(source, list, h.frame_count, film))
    return fail(error, "the frame list is cut short");
  old_pictures(ANIMATION_HEADER_V2_SIZE, h.screen_count, h.screen_format, pictures);
  return true;
}

bool read_v1(FilmSource& source, Film& film, std::vector<PictureSource>& pictures,
             std::string& error) {
  uint8_t header[ANIMATION_HEADER_V1_SIZE];
  if (!source.read(0, header, sizeof header)) return fail(error, "the header is cut short");
  AnimationHeaderV1 h;
  decode_v1_header(header + 1, h);
  if (h.screen_count > V1_MAX_SCREENS || h.frame_count > V1_MAX_FRAME_BYTES)
    return fail(error, "the film is larger than a version 1 film can be");
  if (h.frame_count == 0) return fail(error, "the frame list is empty");
  widen_old_title(h.title, film);
  // The converter ends a version 1 title at a line feed.
  for (size_t i = 0; i < ZM_OLD_TEXT_FIELD_SIZE && film.title[i] != 0; ++i) {
    if (film.title[i] == V1_STORED_LINE_FEED) {
      std::memset(film.title + i, 0, ZM_OLD_TEXT_FIELD_SIZE - i);
      break;
    }
  }
  std::memcpy(film.palette, h.palette, sizeof film.palette);
  uint64_t list = ANIMATION_HEADER_V1_SIZE + uint64_t{SCREEN_BLOCK_SIZE} * h.screen_count;
  std::vector<uint8_t> bytes(h.frame_count);
  if (!source.read(list, bytes.data(), bytes.size()))
    return fail(error, "the frame list is cut short");
  uint8_t format = v1_screen_format(bytes[0]);
  for (uint8_t b : bytes) film.frames.push_back(convert_frame_code(b, format));
  film.picture_count =
      static_cast<uint16_t>(h.screen_count * SCREEN_FORMATS[format].pictures_per_block);
  if (film.picture_count == 0) return fail(error, "the film has no pictures");
  old_pictures(ANIMATION_HEADER_V1_SIZE, h.screen_count, format, pictures);
  return true;
}

// Commands that only wait, sound, repeat or are nothing leave the screen as
// it is: they become nothing, with their operands, so the cut film never
// waits. A loop before the first picture repeats only commands, which draw
// the same again.
bool leaves_screen_alone(uint16_t code) {
  switch (code) {
    case CMD_WAIT_KEY:
    case CMD_WAIT:
    case CMD_WAIT_SOUND:
    case CMD_SOUND_LOOP:
    case CMD_SOUND_ONCE:
    case CMD_LOOP_START:
    case CMD_LOOP_END:
    case CMD_SKIP_FIVE:
    case CMD_NOTHING:
    case CMD_NOTHING_2:
    case CMD_NOTHING_3:
      return true;
    default:
      return false;
  }
}

// The frame list as the player walks it up to the first picture it shows,
// that picture as picture 0, then the end. False when the list ends,
// chains or runs out before any picture: the walk would only ever repeat.
bool cut_frames(const Film& film, std::vector<uint16_t>& out, uint16_t& picture) {
  const std::vector<uint16_t>& f = film.frames;
  const size_t length = f.size();
  size_t i = 0;
  while (i < length) {
    const uint16_t e = f[i];
    if (!is_command(e)) {
      if (e < film.picture_count) {
        picture = e;
        out.push_back(0);
        out.push_back(CMD_END);
        return true;
      }
      ++i;  // a number past the pictures shows nothing
      continue;
    }
    if (e == CMD_END || e == CMD_END_AFTER_SOUND || e == CMD_CHAIN) return false;
    size_t end = i + 1;  // one past the command's operands
    const int operands = command_operand_count(e);
    if (operands == OPERANDS_ZERO_ENDED) {
      while (end < length && f[end] != 0) ++end;
      if (end >= length) return false;
      ++end;
    } else {
      // As the player: operands that would run past the list take the rest of it.
      if (i + static_cast<size_t>(operands) >= length) return false;
      end += static_cast<size_t>(operands);
    }
    if (!leaves_screen_alone(e)) out.insert(out.end(), f.begin() + i, f.begin() + end);
    i = end;
  }
  return false;
}

bool append_picture(FilmSource& source, const PictureSource& p, std::string& film) {
  uint8_t record[PICTURE_RECORD_SIZE];
  write_le16(record, static_cast<uint16_t>(p.width));
  write_le16(record + 2, static_cast<uint16_t>(p.height));
  film.append(reinterpret_cast<const char*>(record), sizeof record);
  std::vector<uint8_t> row(static_cast<size_t>(p.width));
  for (int y = 0; y < p.height; ++y) {
    if (!source.read(p.offset + uint64_t{p.row_stride} * static_cast<uint64_t>(y), row.data(),
                     row.size()))
      return false;
    film.append(reinterpret_cast<const char*>(row.data()), row.size());
  }
  return true;
}

}  // namespace

bool first_picture_film(FilmSource& source, std::string& film, std::string& error) {
  uint8_t version = 0;
  if (!source.read(0, &version, 1)) return fail(error, "the file is empty");
  Film f;
  std::vector<PictureSource> pictures;
  bool ok = false;
  switch (version) {
    case ZM_VERSION_1:
      ok = read_v1(source, f, pictures, error);
      break;
    case ZM_VERSION_2:
      ok = read_v2(source, f, pictures, error);
      break;
    case ZM_VERSION_3:
      ok = read_v3(source, f, pictures, error);
      break;
    default:
      return fail(error, "not a ZM film of a known version");
  }
  if (!ok) return false;
  std::vector<uint16_t> frames;
  uint16_t picture = 0;
  if (!cut_frames(f, frames, picture)) return fail(error, "the film shows no picture");
  if (frames.size() > ZM_MAX_FRAME_LIST_LENGTH) return fail(error, "the frame list is too long");

  AnimationHeader h;
  h.version = ZM_VERSION_3;
  std::memcpy(h.title, f.title, sizeof h.title);
  std::memcpy(h.palette, f.palette, sizeof h.palette);
  h.picture_count = 1;
  h.frame_list_length = static_cast<uint16_t>(frames.size());
  film.assign(ANIMATION_HEADER_SIZE, '\0');
  encode_animation_header(h, reinterpret_cast<uint8_t*>(film.data()));
  if (!append_picture(source, pictures[picture], film))
    return fail(error, "the picture is cut short");
  for (uint16_t e : frames) {
    uint8_t bytes[ENTRY_BYTES];
    write_le16(bytes, e);
    film.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  return true;
}
