#pragma once
// What the inspector tells of one film: its header, pictures, frame list,
// clips, playing time, and the problems that would stop it being played.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inspect {

// Who meets a problem: the loader, a converter on the way to version 3,
// the player, or the inspector itself (a file it cannot read).
enum class Stage { FILE, LOADER, CONVERTER, PLAYER };

struct Problem {
  Stage stage = Stage::LOADER;
  std::string code;     // stable, for scripts
  std::string message;  // one English sentence
};

struct PictureInfo {
  int16_t width = 0;
  int16_t height = 0;
};

// One frame-list entry as a reader sees it.
struct ListedEntry {
  uint32_t index = 0;
  uint16_t code = 0;  // the entry itself: a picture number or a command code
  bool is_picture = false;
  bool picture_exists = false;
  const char* name = nullptr;  // command name; null for codes the format does not list
  bool complete = true;        // false: cut by the end of the list, no effect
  std::vector<int32_t> operands;
  // TEXT and CHAIN: the characters of the run (code page 437).
  std::string run;
  // TEXT: where and in which colour the first pass draws it (1-based cells).
  uint16_t text_column = 0, text_row = 0;
  uint8_t text_colour = 0;
  std::string line;  // the readable form, e.g. "WAIT 300"
};

struct VoiceBlockInfo {
  uint32_t offset = 0;  // from the start of the clip
  uint8_t type = 0;
  uint32_t length = 0;  // body length as the block claims
  // BLOCK_VOICE and BLOCK_SILENCE:
  uint8_t time_constant = 0;
  uint32_t rate = 0;  // samples per second
  // BLOCK_VOICE: packing; BLOCK_CONTINUE inherits it.
  uint8_t pack = 0;
  uint32_t data_bytes = 0;  // sound bytes inside the clip
  uint16_t value = 0;       // silence duration, marker value or repeat count
};

struct ClipInfo {
  uint32_t number = 0;
  uint64_t offset = 0;  // of its record in the file
  uint32_t length = 0;
  uint32_t held = 0;  // bytes of it the file really holds
  std::vector<VoiceBlockInfo> blocks;
  bool blocks_cut = false;  // more blocks than are listed
  // From the first sound block.
  uint32_t rate = 0;
  uint8_t pack = 0;
  uint64_t data_bytes = 0;
  // Milliseconds the whole chain plays; none when it repeats endlessly or
  // cannot be timed.
  std::optional<uint64_t> duration_ms;
};

enum class Ending {
  ENDS,       // an END or END_AFTER_SOUND is reached
  CHAINS,     // a CHAIN goes on with another film
  ENDLESS,    // the list plays forever
  UNKNOWN,    // too long to follow, or a wait that has no end
  NOT_PLAYED  // the film cannot be loaded
};

struct PlayingTime {
  Ending ending = Ending::NOT_PLAYED;
  uint64_t milliseconds = 0;   // until the end or the chain
  std::string chain_to;        // base name, for CHAINS
  bool waits_for_key = false;  // the time leaves out the waits for a key
};

struct FilmReport {
  std::string path;
  bool opened = false;
  uint64_t file_size = 0;
  std::optional<uint8_t> version;  // byte 0
  std::string title, author;       // plain code page 437
  std::optional<uint8_t> screen_format;
  std::optional<uint16_t> screen_count;  // versions 1 and 2
  uint32_t picture_count = 0;            // as the header says (or the converter makes)
  std::vector<PictureInfo> pictures;     // those that could be read
  uint32_t frame_list_length = 0;        // as the header says
  std::vector<ListedEntry> frames;       // those that could be read
  uint32_t sound_count = 0;
  std::vector<ClipInfo> clips;
  PlayingTime playing_time;
  std::vector<Problem> problems;  // each one stops the film from playing
  std::vector<Problem> warnings;  // the film plays, but not all as written
};

}  // namespace inspect
