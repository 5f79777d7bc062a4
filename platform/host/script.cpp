/*
 * Turns script text into a list of commands and plays it as clock events. parse_script splits the
 * text, and parse_line adds a command only once its whole line has proved good. script_start
 * copies the list into g_script and schedules step, which runs commands until a wait or a full
 * keyboard buffer makes it schedule its own successor. So at most one event is pending, and next
 * and key_index tell it where to go on.
 */
#include "platform/host/script.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "platform/devices/keyboard.h"
#include "platform/host/dumps.h"
#include "platform/host/os/host_shown_text.h"
#include "platform/host/pc_keys.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace {
// Only printable ASCII is typed; anything else has a key name.
constexpr unsigned char FIRST_PRINTABLE = ' ';
constexpr unsigned char LAST_PRINTABLE = '~';

ScriptKey script_key(const PcKeystroke& keystroke) {
  return ScriptKey{keystroke.scan, keystroke.character};
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    size_t b = s.find_first_not_of(" \t", pos);
    if (b == std::string::npos) break;
    size_t e = s.find_first_of(" \t", b);
    out.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) break;
    pos = e;
  }
  return out;
}

bool fail(int line, const std::string& message, std::string& error) {
  error = std::to_string(line) + ": " + message;
  return false;
}

bool parse_line(const std::string& raw, int line, Script& out, std::string& error) {
  std::string text = raw;
  // parse_script splits at the newline alone, so a file with CR LF line ends leaves the CR here,
  // where `type` would otherwise try to type it.
  if (!text.empty() && text.back() == '\r') text.pop_back();
  std::string body = trim(text);
  if (body.empty() || body[0] == '#') return true;
  size_t blank = body.find_first_of(" \t");
  std::string verb = body.substr(0, blank);
  std::string rest = blank == std::string::npos ? std::string{} : body.substr(blank + 1);
  ScriptCommand cmd;
  cmd.line = line;
  if (verb == "wait") {
    std::string n = trim(rest);
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), cmd.ms);
    // The number must fill the whole argument: "12ms" stops early, "-5" is no unsigned number, and
    // one too large for 32 bits sets ec.
    if (n.empty() || ec != std::errc{} || end != n.data() + n.size())
      return fail(line, "wait needs a number of milliseconds: " + body, error);
    cmd.op = ScriptOp::WAIT;
  } else if (verb == "key") {
    std::vector<std::string> names = words(rest);
    if (names.empty()) return fail(line, "key needs at least one key name", error);
    for (const std::string& name : names) {
      ScriptKey k;
      if (!script_key_for_name(name, k)) return fail(line, "unknown key: " + name, error);
      cmd.keys.push_back(k);
    }
    cmd.op = ScriptOp::KEYS;
  } else if (verb == "type") {
    // The text is everything after the one blank that follows the verb.
    constexpr std::string_view TYPE_VERB = "type";
    // Taken from `text`, since `body` has lost its trailing blanks. In "  type  ab " the verb is
    // at 2, so the text starts at 7 and " ab " is typed with both its blanks. A bare "type" gives
    // 5, past its 4 characters, where substr would throw; hence the check below.
    size_t at = text.find(TYPE_VERB) + TYPE_VERB.size() + 1;
    std::string typed = at <= text.size() ? text.substr(at) : std::string{};
    if (typed.empty()) return fail(line, "type needs a text", error);
    for (char c : typed) {
      ScriptKey k;
      if (!script_key_for_char(c, k))
        return fail(line, "cannot type this character in: " + typed, error);
      cmd.keys.push_back(k);
    }
    cmd.op = ScriptOp::KEYS;
  } else if (verb == "dump-text" || verb == "dump-attr" || verb == "dump-png" ||
             verb == "dump-dac") {
    cmd.path = trim(rest);
    if (cmd.path.empty()) return fail(line, verb + " needs a file name", error);
    cmd.op = verb == "dump-text"   ? ScriptOp::DUMP_TEXT
             : verb == "dump-attr" ? ScriptOp::DUMP_ATTR
             : verb == "dump-png"  ? ScriptOp::DUMP_PNG
                                   : ScriptOp::DUMP_DAC;
  } else if (verb == "quit") {
    if (!trim(rest).empty()) return fail(line, "quit takes nothing: " + body, error);
    cmd.op = ScriptOp::QUIT;
  } else {
    return fail(line, "unknown command: " + verb, error);
  }
  out.commands.push_back(std::move(cmd));
  return true;
}

// Keys wait in the script while the keyboard buffer is full.
constexpr Nanos FULL_BUFFER_RETRY = 10 * NS_PER_MS;

// The whole state of a run. key_index counts the keys of the current command already pushed, and
// event is 0 while no step is pending.
struct ScriptRunner {
  Script script;
  size_t next = 0;
  size_t key_index = 0;
  bool running = false;
  bool finished = false;
  bool dump_failed = false;
  EventId event = 0;
  const char* program_name = "";
};
ScriptRunner g_script;

void step(void*, Nanos due);

void schedule(Nanos at) { g_script.event = clock_schedule(at, step, nullptr); }

void report_dump_failure(const std::string& path) {
  std::fprintf(stderr, "%s: script: cannot write %s\n", g_script.program_name,
               host_shown_text(path).c_str());
}

// Runs commands at one machine time until one has to wait. Waits are counted from `due`, not from
// when the callback got its turn, so lateness does not add up: a wait of 500 in a step due at 2000
// ms leads to one due at 2500 ms.
void step(void*, Nanos due) {
  // This event has fired, so script_reset must not cancel it by its old number.
  g_script.event = 0;
  while (g_script.next < g_script.script.commands.size()) {
    const ScriptCommand& cmd = g_script.script.commands[g_script.next];
    switch (cmd.op) {
      case ScriptOp::WAIT:
        // Moved on before scheduling, or the next step would meet the same wait again. A wait of 0
        // goes on within this step.
        ++g_script.next;
        if (cmd.ms > 0) {
          schedule(due + cmd.ms * NS_PER_MS);
          return;
        }
        break;
      case ScriptOp::KEYS:
        while (g_script.key_index < cmd.keys.size()) {
          // key_index outlives the return, so the retry resumes with the key that found no room
          // and repeats none already pushed.
          if (keyboard_buffered() >= KEYBOARD_BUFFER_SIZE) {
            schedule(due + FULL_BUFFER_RETRY);
            return;
          }
          const ScriptKey& k = cmd.keys[g_script.key_index++];
          keyboard_push(k.scan, k.character);
        }
        g_script.key_index = 0;
        ++g_script.next;
        break;
      case ScriptOp::QUIT:
        g_script.finished = true;
        machine_power_off();
      default: {
        bool ok = cmd.op == ScriptOp::DUMP_TEXT   ? dump_text(cmd.path)
                  : cmd.op == ScriptOp::DUMP_ATTR ? dump_attr(cmd.path)
                  : cmd.op == ScriptOp::DUMP_PNG  ? dump_png(cmd.path)
                                                  : dump_dac(cmd.path);
        // A failed dump is reported and remembered for script_dump_failed, but the script goes on.
        if (!ok) {
          report_dump_failure(cmd.path);
          g_script.dump_failed = true;
        }
        ++g_script.next;
        break;
      }
    }
  }
  g_script.finished = true;
}
}  // namespace

bool script_key_for_name(const std::string& name, ScriptKey& key) {
  // One character is looked up as a typed character, so "a" and "7" need no key name; longer names
  // are pressed without modifiers.
  if (name.size() == 1) return script_key_for_char(name[0], key);
  PcKey named = pc_key_named(name);
  if (named == PcKey::NONE) return false;
  key = script_key(pc_keystroke(named, 0));
  return true;
}

bool script_key_for_char(char c, ScriptKey& key) {
  // Unsigned, so that bytes from 0x80 up compare above LAST_PRINTABLE on any host.
  auto code = static_cast<unsigned char>(c);
  PcKey typed = PcKey::NONE;
  unsigned modifiers = 0;
  if (code < FIRST_PRINTABLE || code > LAST_PRINTABLE ||
      !pc_key_for_ascii(code, &typed, &modifiers))
    return false;
  key = script_key(pc_keystroke(typed, modifiers));
  return true;
}

// Blank and comment lines count in the line numbers. On failure `out` still holds the commands
// before the bad line, so it is of use only when the result is true.
bool parse_script(const std::string& text, Script& out, std::string& error) {
  out = Script{};
  size_t pos = 0;
  int line = 1;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string raw = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!parse_line(raw, line, out, error)) return false;
    if (end == std::string::npos) break;
    pos = end + 1;
    ++line;
  }
  return true;
}

// The script is copied but program_name is kept as a pointer, so its text must last as long as the
// run. The first command runs when the clock reaches the event, not inside this call.
void script_start(const Script& script, const char* program_name) {
  script_reset();
  g_script.script = script;
  g_script.program_name = program_name;
  g_script.running = true;
  schedule(clock_now());
}

bool script_finished() { return !g_script.running || g_script.finished; }

bool script_dump_failed() { return g_script.dump_failed; }

void script_reset() {
  // Cancelled before the state is replaced: the number would be lost with it, and the old event
  // would step through the next script.
  if (g_script.event != 0) clock_cancel(g_script.event);
  g_script = ScriptRunner{};
}
