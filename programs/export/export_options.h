#pragma once
// zm-export's command line: FILM, OUT and the options that say how the film
// is played and how it is written.
#include <cstdint>
#include <optional>
#include <string>

enum class OutputKind { MP4, MKV, WEBM, GIF, PNG, WAV };
enum class SoundChoice { SPEAKER, CARD, NONE };

constexpr uint8_t EXPORT_SPEED_DEFAULT = 8;  // the viewer's own default
constexpr uint8_t EXPORT_SPEED_SLOWEST = 12;
constexpr double EXPORT_DURATION_DEFAULT_S = 60;
// The size of a video frame unless told: each VGA pixel a block of 5 x 6.
constexpr int EXPORT_VIDEO_WIDTH = 1600, EXPORT_VIDEO_HEIGHT = 1200;
constexpr int EXPORT_SIZE_MIN_WIDTH = 320, EXPORT_SIZE_MIN_HEIGHT = 200;
constexpr int EXPORT_SIZE_MAX = 7680;

struct ExportOptions {
  std::string film;
  std::string out;
  OutputKind kind = OutputKind::MP4;
  uint8_t speed = EXPORT_SPEED_DEFAULT;
  SoundChoice sound = SoundChoice::CARD;
  bool title = true;
  bool chain = true;  // go on into the films a chain names
  // Given: every film stops there; else only one that never ends by itself.
  std::optional<double> duration_s;
  // 0 x 0: the kind's own size (video 1600 x 1200; lossless video and
  // pictures 320 x 200).
  int width = 0, height = 0;
  std::optional<double> at_s;  // .png: the picture shown then
  bool frames = false;         // .png: every distinct picture
  bool lossless = false;       // .mp4, .mkv: every pixel exact
  int threads = 0;             // video encoder threads; 0: as it likes
  bool progress = true;        // a bar on standard error when it is a terminal
  bool help = false;
  bool version = false;
};

// False with a one-line `error` for a bad option, a missing FILM or OUT, or
// an extension that names no format.
bool parse_export_options(int argc, char** argv, ExportOptions& out, std::string& error);
// The --help text.
const char* export_usage();
