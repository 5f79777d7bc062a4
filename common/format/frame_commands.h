#pragma once
// The frame-list commands as a reader meets them: their names, and where a
// command's operands or its zero-ended run lie in the list. The player and
// the inspector decode with the same rules, so both agree on every list,
// broken ones included. Header-only, over the list's little-endian bytes.
#include <cstdint>

#include "common/format/animation_format.h"

struct CommandName {
  uint16_t code;
  const char* name;
};

// Every code the format lists, by the name it is known by.
inline constexpr CommandName COMMAND_NAMES[] = {
    {CMD_STOP_VERTICAL, "STOP_VERTICAL"},
    {CMD_STOP_HORIZONTAL, "STOP_HORIZONTAL"},
    {CMD_PLACE_WRAP, "PLACE_WRAP"},
    {CMD_PLACE_INSIDE, "PLACE_INSIDE"},
    {CMD_PLACE_CENTRED, "PLACE_CENTRED"},
    {CMD_PLACE_FREE, "PLACE_FREE"},
    {CMD_NOTHING, "NOTHING"},
    {CMD_NOTHING_2, "NOTHING"},
    {CMD_NOTHING_3, "NOTHING"},
    {CMD_SKIP_FIVE, "SKIP_FIVE"},
    {CMD_WAIT_KEY, "WAIT_KEY"},
    {CMD_TEXT, "TEXT"},
    {CMD_TEXT_STYLE, "TEXT_STYLE"},
    {CMD_POSITION, "POSITION"},
    {CMD_CHAIN, "CHAIN"},
    {CMD_KEYS_OFF, "KEYS_OFF"},
    {CMD_KEYS_ON, "KEYS_ON"},
    {CMD_MOVE_UP, "MOVE_UP"},
    {CMD_MOVE_DOWN, "MOVE_DOWN"},
    {CMD_MOVE_LEFT, "MOVE_LEFT"},
    {CMD_MOVE_RIGHT, "MOVE_RIGHT"},
    {CMD_SOUND_LOOP, "SOUND_LOOP"},
    {CMD_SOUND_ONCE, "SOUND_ONCE"},
    {CMD_FILL_RECT, "FILL_RECT"},
    {CMD_SPEED_DEFAULT, "SPEED_DEFAULT"},
    {CMD_SPEED_SLOWEST, "SPEED_SLOWEST"},
    {CMD_SPEED_FASTEST, "SPEED_FASTEST"},
    {CMD_SPEED_SLOWER, "SPEED_SLOWER"},
    {CMD_SPEED_FASTER, "SPEED_FASTER"},
    {CMD_WAIT_SOUND, "WAIT_SOUND"},
    {CMD_END_AFTER_SOUND, "END_AFTER_SOUND"},
    {CMD_END, "END"},
    {CMD_WAIT, "WAIT"},
    {CMD_LOOP_END, "LOOP_END"},
    {CMD_LOOP_START, "LOOP_START"},
};

// Null for the codes the format does not list (they do nothing).
constexpr const char* command_name(uint16_t code) {
  for (const CommandName& c : COMMAND_NAMES) {
    if (c.code == code) return c.name;
  }
  return nullptr;
}

constexpr uint32_t FRAME_ENTRY_BYTES = sizeof(uint16_t);
// The most operand words a command takes (a rectangle and its colour).
constexpr uint32_t MAX_COMMAND_OPERANDS = 5;

constexpr uint16_t frame_entry(const uint8_t* list, uint32_t i) {
  return read_le16(list + FRAME_ENTRY_BYTES * i);
}

// A command at `index` of a list of `length` entries. A command whose
// operands or run would pass the end of the list is cut: it takes the rest
// of the list and has no effect.
struct FrameCommand {
  uint16_t code = 0;
  bool complete = false;
  uint16_t operands[MAX_COMMAND_OPERANDS] = {};
  uint32_t operand_count = 0;
  // A zero-ended run: its first entry and how many entries it holds.
  uint32_t run_start = 0;
  uint32_t run_length = 0;
  // Where the command ends: its last operand, its zero word, itself, or
  // the list's last entry for a cut command.
  uint32_t last = 0;
};

constexpr FrameCommand decode_command(const uint8_t* list, uint32_t length, uint32_t index) {
  FrameCommand c;
  c.code = frame_entry(list, index);
  const int operands = command_operand_count(c.code);
  if (operands == OPERANDS_ZERO_ENDED) {
    uint32_t end = index + 1;
    while (end < length && frame_entry(list, end) != 0) ++end;
    c.run_start = index + 1;
    if (end >= length) {
      c.run_length = length - c.run_start;
      c.last = length - 1;
      return c;
    }
    c.run_length = end - c.run_start;
    c.last = end;
    c.complete = true;
    return c;
  }
  const auto n = static_cast<uint32_t>(operands);
  if (index + n >= length) {
    c.last = length - 1;
    return c;
  }
  for (uint32_t k = 0; k < n; ++k) c.operands[k] = frame_entry(list, index + 1 + k);
  c.operand_count = n;
  c.last = index + n;
  c.complete = true;
  return c;
}

// The character a run entry carries: its low byte.
constexpr char run_character(uint16_t entry) { return static_cast<char>(entry & 0xFF); }

// A chain name the player follows: a plain base name in the film's folder,
// short enough for a DOS file name. Any other name ends the film instead.
constexpr bool chain_name_allowed(const char* name, uint32_t run_length) {
  if (run_length > MAX_CHAIN_RUN) return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == ':' || *c == '\\' || *c == '/' || *c == '.') return false;
  }
  return true;
}
