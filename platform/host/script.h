#pragma once
#include "platform/host_only.h"
// Scripted input and observations: one command a line, run as a chain of
// clock events (so waits are in machine time). See docs/script.md.
#include <cstdint>
#include <string>
#include <vector>

enum class ScriptOp : uint8_t { WAIT, KEYS, DUMP_TEXT, DUMP_ATTR, DUMP_PNG, DUMP_DAC, QUIT };

struct ScriptKey {
  uint8_t scan = 0;
  uint8_t character = 0;
  friend bool operator==(ScriptKey, ScriptKey) = default;
};

struct ScriptCommand {
  ScriptOp op = ScriptOp::WAIT;
  uint32_t ms = 0;              // WAIT
  std::vector<ScriptKey> keys;  // KEYS (from key and type)
  std::string path;             // DUMP_*
  int line = 0;
};

struct Script {
  std::vector<ScriptCommand> commands;
};

// False with "LINE: message" in `error` at the first bad line.
bool parse_script(const std::string& text, Script& out, std::string& error);
// A key name (ENTER, F1, ...) or a single printable character.
bool script_key_for_name(const std::string& name, ScriptKey& key);
bool script_key_for_char(char c, ScriptKey& key);

// Running: starts at the present moment. `program_name` prefixes the one
// line written to standard error when a dump cannot be written.
void script_start(const Script& script, const char* program_name);
bool script_finished();
// A dump of this run could not be written.
bool script_dump_failed();
void script_reset();
