#pragma once
#include "platform/host_only.h"
// The host options every program takes (--display, --terminal-graphics,
// --clock, --scale, --machine, --script, --audio, --audio-filter, --dsp-out, --help, --version,
// and -h, -V).
// Everything that begins with "--" belongs to the platform; other arguments go to the program.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_boot.h"
#include "platform/host/backend.h"
#include "platform/host/picture_scaler.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

constexpr uint32_t HEAP_KB_MIN = 16;
constexpr uint32_t HEAP_KB_MAX = 608;
constexpr uint32_t HEAP_KB_DEFAULT = 600;

struct HostOptions {
  bool display_given = false;
  DisplayKind display = DisplayKind::NONE;
  bool clock_given = false;
  ClockMode clock = ClockMode::SIMULATED;
  // Sound to the host's device; by default only where something is shown.
  bool audio_given = false;
  bool audio_device = true;
  // The card heard through its analog output stage (--audio-filter).
  bool audio_filter = true;
  // Everything heard, to a WAV file (never handed to a child program).
  std::string audio_out_path;
  TerminalGraphics terminal_graphics = TerminalGraphics::AUTO;
  ScaleMethod scale = ScaleMethod::SHARP;  // how the window enlarges the picture
  uint32_t heap_kb = HEAP_KB_DEFAULT;
  SoundCardChoice sound_card = SoundCardChoice::SOUND_BLASTER;
  uint8_t card_irq = CARD_IRQ_DEFAULT;
  uint16_t dsp_version = DSP_VERSION_DEFAULT;
  std::string mic_path;  // a WAV file the card's recording input hears
  // Every sample the DSP's DAC puts out, raw (never handed to a child).
  std::string dsp_out_path;
  bool xms_present = true;
  uint32_t xms_kb = XMS_KB_DEFAULT;
  std::vector<DriveMapping> drives;  // in the order given; a later letter wins
  std::string script_path;
  bool help = false;
  bool version = false;
  std::vector<std::string> program_args;
  // The machine options as given, handed to child programs (ZM_MACHINE).
  std::vector<std::string> inherited;
};

// Parses `inherited` (from ZM_MACHINE, as defaults) and then `args`.
// False with a one-line `error` naming the culprit.
bool parse_host_options(const std::vector<std::string>& inherited,
                        const std::vector<std::string>& args, HostOptions& out, std::string& error);

// ZM_MACHINE's value: the inherited options one a line
// (MACHINE_OPTIONS_SEPARATOR).
std::string join_machine_options(const std::vector<std::string>& options);
std::vector<std::string> split_machine_options(const std::string& value);
