/*
 * Turns the command line, and the options handed down by a parent program, into one HostOptions.
 * parse_host_options sends the inherited options and then the platform's own arguments through
 * parse_one, so a later value replaces an earlier one, while drives pile up in order. parse_one
 * passes --machine to parse_machine, which works through its comma list item by item. What a child
 * should get is gathered in `inherited` along the way. The first failure stops the parse with
 * `error` set, and `out` may then be half filled.
 */
#include "platform/host/options.h"

#include <charconv>
#include <filesystem>

namespace {
constexpr char END_OF_OPTIONS[] = "--";
constexpr char SHORT_HELP[] = "-h";
constexpr char SHORT_VERSION[] = "-V";

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// "--name=value" split; false when there is no "=".
bool split_option(const std::string& arg, std::string& name, std::string& value) {
  // Only the first "=" splits, so a value may hold more of them: --machine=heap=600 gives the name
  // --machine and the value heap=600, which parse_machine splits again.
  size_t eq = arg.find('=');
  if (eq == std::string::npos) {
    name = arg;
    value.clear();
    return false;
  }
  name = arg.substr(0, eq);
  value = arg.substr(eq + 1);
  return true;
}

// Takes decimal digits only, and the whole string must be used up: a sign, a space, trailing
// letters or a number beyond 32 bits fails. On failure `out` may already be changed ("12x" stores
// 12), so callers read it only after true.
bool parse_uint(const std::string& s, uint32_t& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc{} && end == s.data() + s.size();
}

// LETTER:/host/folder
constexpr size_t DRIVE_PREFIX_LENGTH = 2;
constexpr char ASCII_CASE_BIT = 0x20;

bool parse_drive(const std::string& value, DriveMapping& drive, std::string& error) {
  // The length test comes first so that value[1] exists, and it also refuses a bare "C:" with no
  // folder.
  if (value.size() <= DRIVE_PREFIX_LENGTH || value[1] != ':') {
    error = "malformed drive (want LETTER:/host/folder): " + value;
    return false;
  }
  // Clearing the bit raises lower case to upper: 'c' (0x63) becomes 'C' (0x43). A digit such as
  // '3' (0x33) becomes 0x13 and fails the range test below.
  char letter = static_cast<char>(value[0] & ~ASCII_CASE_BIT);
  if (letter < 'A' || letter > 'Y') {
    error = "drive letter must be A to Y: " + value;
    return false;
  }
  std::string path = value.substr(DRIVE_PREFIX_LENGTH);
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) {
    error = "drive folder not found: " + path;
    return false;
  }
  // Stored in full, so the mapping does not depend on the current folder later. lexically_normal
  // folds "." and ".." in the text alone and follows no links.
  drive = DriveMapping{letter, std::filesystem::absolute(path, ec).lexically_normal().string()};
  return true;
}

// "off" leaves the machine without a driver; 0 KB is a driver with nothing free.
bool parse_xms(const std::string& value, HostOptions& out) {
  if (value == "off") {
    out.xms_present = false;
    return true;
  }
  uint32_t kb = 0;
  if (!parse_uint(value, kb) || kb > XMS_KB_DEFAULT) return false;
  out.xms_present = true;
  out.xms_kb = kb;
  return true;
}

// MAJOR.MINOR with a two-digit minor, as the DSP reports it: 3.02 is 3, 2.
constexpr uint32_t DSP_MAJOR_MAX = 99;
constexpr size_t DSP_MINOR_DIGITS = 2;
constexpr int BYTE_BITS = 8;

bool parse_dsp_version(const std::string& value, uint16_t& version) {
  size_t dot = value.find('.');
  // Exactly two digits after the dot: "3.2" is refused, so it cannot be taken for either 3.02 or
  // 3.20.
  if (dot == std::string::npos || value.size() - dot - 1 != DSP_MINOR_DIGITS) return false;
  uint32_t major = 0, minor = 0;
  if (!parse_uint(value.substr(0, dot), major) || !parse_uint(value.substr(dot + 1), minor))
    return false;
  if (major == 0 || major > DSP_MAJOR_MAX) return false;
  // Major in the high byte, minor in the low: 3.02 becomes 0x0302 and 4.16 becomes 0x0410. Two
  // digits keep the minor at 99 or less, so it cannot spill into the major.
  version = static_cast<uint16_t>(major << BYTE_BITS | minor);
  return true;
}

// A file named from where the run started, whatever DOS does later.
std::string absolute_path(const std::string& value) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(value, ec);
  return ec ? value : path.lexically_normal().string();
}

// `passed_on` is the option as a child gets it: a file named relative to
// here is named in full, since the child starts in another folder.
bool parse_machine(const std::string& option, const std::string& list, HostOptions& out,
                   std::string& passed_on, std::string& error) {
  if (list.empty()) {
    error = "malformed value: " + option;
    return false;
  }
  size_t pos = 0;
  // The end position itself is still visited, so a trailing comma yields an empty item, which is
  // refused: in "xms=0," the second item starts at 6, the list's size. After the last item `pos`
  // is size + 1 and the loop ends.
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    std::string item =
        list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    pos = comma == std::string::npos ? list.size() + 1 : comma + 1;
    std::string key, value;
    if (!split_option(item, key, value) || value.empty()) {
      error = "malformed machine option: " + item;
      return false;
    }
    if (key == "heap") {
      uint32_t kb = 0;
      if (!parse_uint(value, kb) || kb < HEAP_KB_MIN || kb > HEAP_KB_MAX) {
        error = "heap must be " + std::to_string(HEAP_KB_MIN) + " to " +
                std::to_string(HEAP_KB_MAX) + " KB: " + item;
        return false;
      }
      out.heap_kb = kb;
    } else if (key == "drive") {
      DriveMapping drive;
      if (!parse_drive(value, drive, error)) return false;
      out.drives.push_back(drive);
    } else if (key == "card") {
      if (value == "sb")
        out.sound_card = SoundCardChoice::SOUND_BLASTER;
      else if (value == "off")
        out.sound_card = SoundCardChoice::OFF;
      else {
        error = "card must be sb or off: " + item;
        return false;
      }
    } else if (key == "xms") {
      if (!parse_xms(value, out)) {
        error = "xms must be off or 0 to " + std::to_string(XMS_KB_DEFAULT) + " KB: " + item;
        return false;
      }
    } else if (key == "irq") {
      uint32_t line = 0;
      if (!parse_uint(value, line) || (line != 2 && line != 3 && line != 5 && line != 7)) {
        error = "irq must be 2, 3, 5 or 7: " + item;
        return false;
      }
      out.card_irq = static_cast<uint8_t>(line);
    } else if (key == "dsp") {
      if (!parse_dsp_version(value, out.dsp_version)) {
        error = "dsp must be MAJOR.MINOR, as 3.02: " + item;
        return false;
      }
    } else if (key == "mic") {
      out.mic_path = absolute_path(value);
      // The item is rewritten so that passed_on carries the full path instead of the text as
      // given.
      item = key + "=" + out.mic_path;
    } else {
      error = "unknown machine option: " + item;
      return false;
    }
    passed_on += (passed_on.empty() ? "" : ",") + item;
  }
  return true;
}

// Handles one "--" option. An option that reaches the end is added to `inherited` as it stands; a
// branch that returns true early keeps its option from children or, for --machine, adds its own
// form. Options from the environment may not name a script or an output file.
bool parse_one(const std::string& arg, bool from_environment, HostOptions& out,
               std::string& error) {
  std::string name, value;
  bool has_value = split_option(arg, name, value);
  if (name == "--help" || name == "--version") {
    if (has_value) {
      error = "malformed value: " + arg;
      return false;
    }
    (name == "--help" ? out.help : out.version) = true;
    return true;
  }
  if (!has_value) {
    // Only picks the message: an option missing from this list is still refused without a value,
    // but as unknown.
    bool known = name == "--display" || name == "--terminal-graphics" || name == "--clock" ||
                 name == "--scale" || name == "--machine" || name == "--script" ||
                 name == "--audio" || name == "--audio-filter" || name == "--audio-out" ||
                 name == "--dsp-out";
    error = (known ? "missing value: " : "unknown option: ") + arg;
    return false;
  }
  if (name == "--display") {
    if (value == "window")
      out.display = DisplayKind::WINDOW;
    else if (value == "terminal")
      out.display = DisplayKind::TERMINAL;
    else if (value == "none")
      out.display = DisplayKind::NONE;
    else {
      error = "malformed value: " + arg;
      return false;
    }
    // The value alone cannot show that the user chose, since none is also the default.
    out.display_given = true;
  } else if (name == "--terminal-graphics") {
    if (value == "auto")
      out.terminal_graphics = TerminalGraphics::AUTO;
    else if (value == "kitty")
      out.terminal_graphics = TerminalGraphics::KITTY;
    else if (value == "sixel")
      out.terminal_graphics = TerminalGraphics::SIXEL;
    else if (value == "blocks")
      out.terminal_graphics = TerminalGraphics::BLOCKS;
    else {
      error = "malformed value: " + arg;
      return false;
    }
  } else if (name == "--clock") {
    if (value == "real")
      out.clock = ClockMode::REAL;
    else if (value == "sim")
      out.clock = ClockMode::SIMULATED;
    else {
      error = "malformed value: " + arg;
      return false;
    }
    out.clock_given = true;
  } else if (name == "--scale") {
    if (value == "sharp")
      out.scale = ScaleMethod::SHARP;
    else if (value == "nearest")
      out.scale = ScaleMethod::NEAREST;
    else if (value == "smooth")
      out.scale = ScaleMethod::SMOOTH;
    else {
      error = "malformed value: " + arg;
      return false;
    }
  } else if (name == "--machine") {
    std::string passed_on;
    if (!parse_machine(arg, value, out, passed_on, error)) return false;
    // The rebuilt list goes on in place of `arg`, and the early return keeps `arg` from being
    // added as well.
    out.inherited.push_back("--machine=" + passed_on);
    return true;
  } else if (name == "--script" && !from_environment) {
    if (value.empty()) {
      error = "malformed value: " + arg;
      return false;
    }
    out.script_path = value;
    return true;  // a child never replays its parent's script
  } else if (name == "--audio") {
    if (value != "device" && value != "none") {
      error = "malformed value: " + arg;
      return false;
    }
    out.audio_device = value == "device";
    out.audio_given = true;
  } else if (name == "--audio-filter") {
    if (value != "on" && value != "off") {
      error = "malformed value: " + arg;
      return false;
    }
    out.audio_filter = value == "on";
  } else if (name == "--audio-out" && !from_environment) {
    if (value.empty()) {
      error = "malformed value: " + arg;
      return false;
    }
    out.audio_out_path = absolute_path(value);
    return true;  // a child never writes over its parent's recording
  } else if (name == "--dsp-out" && !from_environment) {
    if (value.empty()) {
      error = "malformed value: " + arg;
      return false;
    }
    out.dsp_out_path = absolute_path(value);
    return true;
  } else {
    // --script, --audio-out and --dsp-out from the environment end here too.
    error = "unknown option: " + arg;
    return false;
  }
  out.inherited.push_back(arg);
  return true;
}
}  // namespace

bool parse_host_options(const std::vector<std::string>& inherited,
                        const std::vector<std::string>& args, HostOptions& out,
                        std::string& error) {
  out = HostOptions{};
  // These come first so that the arguments override them: an inherited --clock=real followed by
  // --clock=sim gives the simulated clock. parse_one collects them again, ready to hand on to the
  // next child.
  for (const std::string& arg : inherited)
    if (!parse_one(arg, true, out, error)) return false;
  bool options_ended = false;
  for (const std::string& arg : args) {
    if (options_ended) {
      out.program_args.push_back(arg);
    } else if (arg == END_OF_OPTIONS) {
      options_ended = true;
    } else if (arg == SHORT_HELP || arg == SHORT_VERSION) {
      (arg == SHORT_HELP ? out.help : out.version) = true;
    } else if (!starts_with(arg, "--")) {
      // A program argument does not end the options: a later "--" option is still parsed, unless a
      // bare "--" came before it.
      out.program_args.push_back(arg);
    } else if (!parse_one(arg, false, out, error)) {
      return false;
    }
  }
  return true;
}

std::string join_machine_options(const std::vector<std::string>& options) {
  std::string s;
  for (const std::string& o : options) {
    if (!s.empty()) s += MACHINE_OPTIONS_SEPARATOR;
    s += o;
  }
  return s;
}

std::vector<std::string> split_machine_options(const std::string& value) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < value.size()) {
    // Skips a run of separators, so blank entries vanish and the result holds no empty string.
    size_t start = value.find_first_not_of(MACHINE_OPTIONS_SEPARATOR, pos);
    if (start == std::string::npos) break;
    size_t end = value.find(MACHINE_OPTIONS_SEPARATOR, start);
    out.push_back(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
    pos = end == std::string::npos ? value.size() : end;
  }
  return out;
}
