/*
 * Turns the command line into an ExportOptions or a one-line error. parse_export_options sorts the
 * arguments: dashed ones go to take_option, which checks one value at a time, and the rest are
 * collected as operands. Rules that tie options to each other or to the format wait until the loop
 * is over, since OUT may come after them and its extension decides the kind. All of this fills a
 * local copy, so the caller's struct is written only on success. A new option needs a branch in
 * take_option, its cross-checks after the loop and a line in the usage text.
 */
#include "programs/export/export_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/host/film_name.h"

namespace {

// Only the letters of `text` are folded, so `end` must be given in lower case: "FILM.MP4" matches
// ".mp4", but nothing could match ".MP4".
bool ends_with_ci(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    char c = text[text.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

bool kind_of(const std::string& out, OutputKind& kind) {
  static const struct {
    const char* extension;
    OutputKind kind;
  } KINDS[] = {{".mp4", OutputKind::MP4}, {".mkv", OutputKind::MKV}, {".webm", OutputKind::WEBM},
               {".gif", OutputKind::GIF}, {".png", OutputKind::PNG}, {".wav", OutputKind::WAV}};
  // The size test refuses a name that is nothing but an extension: ".mp4" has four characters, and
  // more than four are needed.
  for (const auto& k : KINDS)
    if (ends_with_ci(out, k.extension) && out.size() > std::string(k.extension).size()) {
      kind = k.kind;
      return true;
    }
  return false;
}

bool parse_whole(const std::string& text, long low, long high, long& out) {
  // strtol would skip a leading space and accept a sign, and it would turn an empty text into 0
  // with nothing left over, so these are refused before it runs.
  if (text.empty() || text[0] == '+' || text[0] == '-' || text[0] == ' ') return false;
  char* end = nullptr;
  // strtol sets errno when the number overflows but does not clear it on success, so an old error
  // would otherwise be taken for this one's.
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  // `end` must have reached the terminator: "12x" stops at the x and is refused. `out` keeps its
  // old value on failure.
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

// Seconds: a plain decimal number, not negative, at most a day.
bool parse_seconds(const std::string& text, double& out) {
  constexpr double DAY_S = 86400;
  // Requiring a digit first keeps out signs and blanks as well as the "inf" and "nan" that strtod
  // accepts. Half a second has to be written 0.5, not .5.
  if (text.empty() || !(text[0] >= '0' && text[0] <= '9')) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0 || v > DAY_S) return false;
  out = v;
  return true;
}

// Splits at the first 'x', which must be lower case. "640x400" gives 640 and 400; "640x400x2"
// leaves "400x2" for the height, which parse_whole refuses. Neither result is written unless both
// parts pass.
bool parse_size(const std::string& text, int& width, int& height) {
  size_t x = text.find('x');
  if (x == std::string::npos) return false;
  long w = 0, h = 0;
  if (!parse_whole(text.substr(0, x), EXPORT_SIZE_MIN_WIDTH, EXPORT_SIZE_MAX, w) ||
      !parse_whole(text.substr(x + 1), EXPORT_SIZE_MIN_HEIGHT, EXPORT_SIZE_MAX, h))
    return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// Splits `arg` at its first '=', so a value may itself contain one. A value must be in the same
// argument: "--speed" alone has an empty value, which its parser refuses like any bad number. An
// option given twice keeps the later setting. Each false return leaves a message in `error`.
bool take_option(const std::string& arg, ExportOptions& o, std::string& error) {
  size_t eq = arg.find('=');
  std::string name = arg.substr(0, eq);
  bool has_value = eq != std::string::npos;
  std::string value = has_value ? arg.substr(eq + 1) : "";
  auto bad = [&](const char* what) {
    error = "invalid " + name + " value '" + value + "' (" + what + ")";
    return false;
  };
  auto flag = [&](bool& target) {
    // Tests for the '=' and not for an empty value, so "--frames=" is refused as well.
    if (has_value) {
      error = "option " + name + " takes no value";
      return false;
    }
    target = true;
    return true;
  };
  if (name == "--speed") {
    long v = 0;
    if (!parse_whole(value, 0, EXPORT_SPEED_SLOWEST, v)) return bad("0 to 12");
    o.speed = static_cast<uint8_t>(v);
    return true;
  }
  if (name == "--sound") {
    if (value == "speaker")
      o.sound = SoundChoice::SPEAKER;
    else if (value == "card")
      o.sound = SoundChoice::CARD;
    else if (value == "none")
      o.sound = SoundChoice::NONE;
    else
      return bad("speaker, card or none");
    return true;
  }
  if (name == "--duration") {
    double v = 0;
    // parse_seconds lets 0 through, which is right for --at (the very start) but would leave a
    // duration with nothing in it.
    if (!parse_seconds(value, v) || v <= 0) return bad("seconds, more than 0");
    o.duration_s = v;
    return true;
  }
  if (name == "--at") {
    double v = 0;
    if (!parse_seconds(value, v)) return bad("seconds");
    o.at_s = v;
    return true;
  }
  if (name == "--threads") {
    constexpr long MOST_THREADS = 64;
    long v = 0;
    if (!parse_whole(value, 0, MOST_THREADS, v)) return bad("0 to 64");
    o.threads = static_cast<int>(v);
    return true;
  }
  if (name == "--size") {
    if (!parse_size(value, o.width, o.height)) return bad("WIDTHxHEIGHT, at least 320x200");
    return true;
  }
  if (name == "--no-title") {
    // The field is true by default and this option turns it off, so flag() cannot set it directly;
    // the local is there just to have a given value refused.
    bool skip = false;
    if (!flag(skip)) return false;
    o.title = false;
    return true;
  }
  if (name == "--no-chain") {
    bool stop = false;
    if (!flag(stop)) return false;
    o.chain = false;
    return true;
  }
  if (name == "--no-progress") {
    bool quiet = false;
    if (!flag(quiet)) return false;
    o.progress = false;
    return true;
  }
  if (name == "--frames") return flag(o.frames);
  if (name == "--lossless") return flag(o.lossless);
  if (name == "--help") return flag(o.help);
  if (name == "--version") return flag(o.version);
  error = "unknown option " + name;
  return false;
}

}  // namespace

bool parse_export_options(int argc, char** argv, ExportOptions& out, std::string& error) {
  ExportOptions o;
  std::vector<std::string> operands;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An empty argument and a lone "-" count as operands, and so does everything after "--", which
    // lets a film be called "-a.zm". Options may also follow the operands.
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      operands.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h") {
      o.help = true;
    } else if (arg == "-V") {
      o.version = true;
    } else if (!take_option(arg, o, error)) {
      return false;
    }
  }
  // Tested before the operands are counted, so --help works without FILM and OUT. The loop has
  // already run to its end, so a bad option beside --help is still an error.
  if (o.help || o.version) {
    out = o;
    return true;
  }
  if (operands.size() != 2) {
    error = operands.size() < 2 ? "FILM and OUT are needed" : "only FILM and OUT are taken";
    return false;
  }
  o.film = host_film_path(operands[0]);
  o.out = operands[1];
  if (!kind_of(o.out, o.kind)) {
    error = "cannot tell the format of '" + o.out + "': use .mp4, .mkv, .webm, .gif, .png or .wav";
    return false;
  }
  // at_s is an optional, so this asks whether --at was given, not whether it is nonzero: --at=0
  // counts.
  if ((o.at_s || o.frames) && o.kind != OutputKind::PNG) {
    error = "--at and --frames are for .png";
    return false;
  }
  if (o.at_s && o.frames) {
    error = "--at and --frames exclude each other";
    return false;
  }
  if (o.lossless && o.kind != OutputKind::MP4 && o.kind != OutputKind::MKV) {
    error = "--lossless is for .mp4 and .mkv";
    return false;
  }
  // A width of 0 means no --size was given, since parse_size accepts nothing below 320; testing
  // one of the two is enough.
  if (o.width != 0 && o.kind == OutputKind::WAV) {
    error = "--size is not for .wav";
    return false;
  }
  // H.264 and VP9 take their colour at half resolution: even sizes only.
  bool subsampled = !o.lossless && (o.kind == OutputKind::MP4 || o.kind == OutputKind::MKV ||
                                    o.kind == OutputKind::WEBM);
  // An unset size is 0 x 0, which is even and passes. 641x400 is refused for .mp4 but accepted
  // with --lossless, which has already been limited to .mp4 and .mkv.
  if (subsampled && (o.width % 2 != 0 || o.height % 2 != 0)) {
    error = "--size must be even in both directions for video";
    return false;
  }
  out = o;
  return true;
}

// The ranges and defaults are written out here by hand, as are those in take_option's messages, so
// a changed constant in export_options.h must be carried into both.
const char* export_usage() {
  return "Usage: zm-export [OPTION]... FILM OUT\n"
         "Plays FILM on the virtual PC in simulated time, as the viewer shows it, and\n"
         "writes what is seen and heard to OUT; the format comes from OUT's extension:\n"
         "  .mp4 .mkv  H.264 video with AAC sound    .webm  VP9 video with Opus sound\n"
         "  .gif       the film's own colours         .png   one picture, or --frames\n"
         "  .wav       the sound alone\n"
         "\n"
         "  --speed=0..12           playback speed, 0 fastest (default: 8, the viewer's)\n"
         "  --sound=speaker|card|none\n"
         "                          the sound device the viewer uses (default: card)\n"
         "  --no-title              skip the title sequences\n"
         "  --no-chain              stop at the end of FILM; without it a chain goes on\n"
         "                          into the film it names, as the viewer plays it\n"
         "  --duration=SECONDS      stop there; a film that never ends by itself stops\n"
         "                          there anyway (default: 60) or after the first full\n"
         "                          pass of its loop, whichever comes first\n"
         "  --size=WIDTHxHEIGHT     size of the pictures (default: 1600x1200 for video,\n"
         "                          320x200 for --lossless, .gif and .png), enlarged by\n"
         "                          whole numbers\n"
         "  --lossless              .mp4 and .mkv: every pixel and sample exact\n"
         "                          (H.264 RGB at quantiser 0; FFV1 and PCM in .mkv)\n"
         "  --at=SECONDS            .png: the picture shown then (default: the first\n"
         "                          picture after the title sequence)\n"
         "  --frames                .png: every distinct picture as OUT-0001.png ...\n"
         "  --threads=N             video encoder threads (default: 0, as it likes)\n"
         "  --no-progress           no progress bar on standard error\n"
         "  -h, --help              this text\n"
         "  -V, --version           the version\n"
         "\n"
         "Exit status: 0 done, 1 the film could not be played or OUT not written,\n"
         "2 a bad command line.\n";
}
