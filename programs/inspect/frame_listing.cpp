/*
 * Decodes a film's frame list into readable entries, then checks those entries for things that
 * will not play as written. list_frames walks the list once in order and passes each command to
 * describe_command, together with a text place that carries over from one command to the next.
 * frame_warnings and check_chains work on the finished entries, not the bytes, and so depend on
 * the completeness, operands and run recorded there. check_chains also looks on disk, in the
 * folder of the film.
 */
#include "programs/inspect/frame_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "common/format/frame_commands.h"
#include "programs/inspect/text_forms.h"
#include "viewer/playback/player.h"

namespace inspect {

namespace {

constexpr uint16_t GRAPHICS_TEXT_COLUMNS = 40;
constexpr char CHAIN_EXTENSION[] = ".ZM";

// The player's text place: 1-based cell and colour, moved by each TEXT
// that would pass the last column.
struct TextPlace {
  uint16_t column = 1;
  uint16_t row = 1;
  uint8_t colour = 0;
};

std::string join_operands(const std::vector<int32_t>& operands) {
  std::string out;
  for (size_t i = 0; i < operands.size(); ++i) {
    if (i != 0) out += ',';
    out += std::to_string(operands[i]);
  }
  return out;
}

// Fills in the entry and its readable line. A cut command returns before it can touch `place`, so
// it does not shift the texts that follow.
void describe_command(ListedEntry& e, const FrameCommand& c, const uint8_t* list,
                      TextPlace& place) {
  e.name = command_name(c.code);
  e.complete = c.complete;
  for (uint32_t k = 0; k < c.operand_count; ++k) {
    // Positions are signed; every other operand is a plain count or colour.
    e.operands.push_back(c.code == CMD_POSITION ? static_cast<int16_t>(c.operands[k])
                                                : static_cast<int32_t>(c.operands[k]));
  }
  if (c.complete && command_operand_count(c.code) == OPERANDS_ZERO_ENDED) {
    for (uint32_t k = 0; k < c.run_length; ++k)
      e.run += run_character(frame_entry(list, c.run_start + k));
  }
  // A code without a name still gets a line, and its name stays null, so readers of the entry must
  // test it before use.
  if (e.name == nullptr) {
    e.line = "UNLISTED " + hex_word(c.code);
  } else {
    e.line = e.name;
  }
  if (!c.complete) {
    e.line += " (cut by the end of the list)";
    return;
  }
  if (c.code == CMD_TEXT_STYLE) {
    // The operands count cells from 0 and the place from 1, so operands 0,0 mean column 1, row 1.
    place.column = static_cast<uint16_t>(c.operands[0] + 1);
    place.row = static_cast<uint16_t>(c.operands[1] + 1);
    place.colour = static_cast<uint8_t>(c.operands[2] & 0xFF);
  }
  if (c.code == CMD_TEXT) {
    const auto length = static_cast<int>(kept_run(e.run, TEXT_BUFFER_SIZE).size());
    // The rightmost column from which the text still ends in column 40: 10 characters may start at
    // 31 at the latest. The moved column stays in `place`, so a later TEXT without a new style
    // starts there too.
    const int last_start = GRAPHICS_TEXT_COLUMNS + 1 - length;
    if (last_start < place.column) place.column = static_cast<uint16_t>(last_start);
    e.text_column = place.column;
    e.text_row = place.row;
    e.text_colour = place.colour;
    e.line += " " + std::to_string(e.text_column) + "," + std::to_string(e.text_row) + "," +
              std::to_string(e.text_colour) + " " + quoted_text(e.run);
  } else if (c.code == CMD_CHAIN) {
    e.line += " " + printable_name(e.run);
  } else if (!e.operands.empty()) {
    e.line += " " + join_operands(e.operands);
  }
}

// Whether `folder` holds a regular file named `name`, in any case of
// letters, as DOS finds it.
bool folder_holds(const std::string& folder, const std::string& name) {
  // The deleter closes the folder on every return. A folder that cannot be opened counts as not
  // holding the file.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return false;
  while (const dirent* d = readdir(dir.get())) {
    if (strcasecmp(d->d_name, name.c_str()) != 0) continue;
    struct stat st {};
    const std::string path = folder + "/" + d->d_name;
    // A match that is not a regular file does not end the search, because another entry may differ
    // only in case. stat follows links, so a link to a regular file counts.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  }
  return false;
}

}  // namespace

// Cuts to length first, then at the zero: with capacity 5, "ABCDEFG" becomes "ABCD". The capacity
// must be at least 1, since 0 would wrap round in the subtraction and cut nothing.
std::string kept_run(const std::string& run, uint32_t capacity) {
  std::string kept = run.substr(0, capacity - 1);
  const size_t zero = kept.find('\0');
  if (zero != std::string::npos) kept.resize(zero);
  return kept;
}

std::vector<ListedEntry> list_frames(const std::vector<uint8_t>& list, uint32_t picture_count) {
  std::vector<ListedEntry> out;
  const auto length = static_cast<uint32_t>(list.size() / FRAME_ENTRY_BYTES);
  TextPlace place;
  for (uint32_t i = 0; i < length; ++i) {
    ListedEntry e;
    e.index = i;
    e.code = frame_entry(list.data(), i);
    if (!is_command(e.code)) {
      e.is_picture = true;
      // Pictures are numbered from 0: with 3 pictures, codes 0 to 2 exist and 3 does not.
      e.picture_exists = e.code < picture_count;
      e.line = "PICTURE " + std::to_string(e.code);
      if (!e.picture_exists) e.line += " (not in the film: shows nothing)";
    } else {
      const FrameCommand c = decode_command(list.data(), length, i);
      describe_command(e, c, list.data(), place);
      // Skips the command's operands and run, which would otherwise be listed as entries of their
      // own; the loop's own step then moves to the next entry. e.index keeps the place where the
      // command began.
      i = c.last;
    }
    out.push_back(std::move(e));
  }
  return out;
}

void frame_warnings(const std::vector<ListedEntry>& frames, uint32_t sound_count,
                    std::vector<Problem>& warnings) {
  for (const ListedEntry& e : frames) {
    if (e.is_picture) continue;
    const std::string at = "entry " + std::to_string(e.index) + ": ";
    // Must come before the checks below, which read operands[0] and the run and need a whole
    // command.
    if (!e.complete) {
      warnings.push_back({Stage::PLAYER, "command_cut",
                          at + e.line.substr(0, e.line.find(' ')) +
                              " runs past the end of the list and does nothing"});
      continue;
    }
    if ((e.code == CMD_SOUND_LOOP || e.code == CMD_SOUND_ONCE) &&
        static_cast<uint32_t>(e.operands[0]) >= sound_count) {
      warnings.push_back({Stage::PLAYER, "clip_missing",
                          at + e.name + " names clip " + std::to_string(e.operands[0]) +
                              ", which the film does not have: nothing plays"});
    }
    if (e.code == CMD_TEXT && e.run.size() > MAX_TEXT_RUN) {
      warnings.push_back({Stage::PLAYER, "text_too_long",
                          at + "TEXT of " + std::to_string(e.run.size()) +
                              " characters: only the first 40 are shown"});
    }
  }
}

void check_chains(const std::vector<ListedEntry>& frames, const std::string& film_path,
                  std::vector<Problem>& warnings) {
  const size_t slash = film_path.rfind('/');
  // "films/a.zm" gives "films/", and a bare "a.zm" gives the current folder.
  const std::string folder = slash == std::string::npos ? "." : film_path.substr(0, slash + 1);
  for (const ListedEntry& e : frames) {
    if (e.is_picture || e.code != CMD_CHAIN || !e.complete) continue;
    const std::string at = "entry " + std::to_string(e.index) + ": CHAIN ";
    const std::string name = kept_run(e.run, MAX_CHAIN_RUN + 1);
    // The name is already cut to MAX_CHAIN_RUN characters, so the full run length is passed beside
    // it; otherwise an overlong name would look like one that fits.
    if (!chain_name_allowed(name.c_str(), static_cast<uint32_t>(e.run.size()))) {
      warnings.push_back({Stage::PLAYER, "chain_refused",
                          at + printable_name(e.run) +
                              " is not a plain film name of at most 11 characters: the "
                              "film ends there instead"});
    } else if (!folder_holds(folder, name + CHAIN_EXTENSION)) {
      warnings.push_back({Stage::LOADER, "chain_missing",
                          at + "goes on with " + printable_name(name) + CHAIN_EXTENSION +
                              ", which is not beside the film"});
    }
  }
}

}  // namespace inspect
