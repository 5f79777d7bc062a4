#include "platform/host/entry.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/keyboard.h"
#include "platform/host/audio_out.h"
#include "platform/host/backend.h"
#include "platform/host/boot.h"
#include "platform/host/film_name.h"
#include "platform/host/film_watch.h"
#include "platform/host/frame_pump.h"
#include "platform/host/mic_input.h"
#include "platform/host/options.h"
#include "platform/host/os/host_shown_text.h"
#include "platform/host/os/host_standard_streams.h"
#include "platform/host/os/host_stop_signals.h"
#include "platform/host/program_help.h"
#include "platform/host/run_abandon.h"
#include "platform/host/script.h"
#include "platform/host/terminal_backend.h"
#include "platform/host/user_folders.h"
#include "platform/host/window_video_start.h"

namespace fs = std::filesystem;

namespace {
// From the project version in CMakeLists.txt.
constexpr const char* VERSION = ZM_PROJECT_VERSION;
// The exit status of a refused command line.
constexpr int EXIT_USAGE = 2;
// The exit status when the display cannot show the screen.
constexpr int EXIT_NO_DISPLAY = 1;
// The exit status when an output asked for (a recording, a script's dump)
// was not made whole.
constexpr int EXIT_OUTPUT_FAILED = 1;

struct HostState {
  std::unique_ptr<DisplayBackend> backend;
  const char* program_name = "";
  bool has_script = false;
  timespec host_start{};
  // While the terminal shows the screen, lines for the user wait for it to
  // be given back.
  bool terminal_shown = false;
  std::vector<std::string> told_later;
};
HostState g_host;

void print_lines(const std::string& lines) {
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    std::fprintf(stderr, "%s: %s\n", g_host.program_name,
                 host_shown_text(std::string_view(lines).substr(start, end - start)).c_str());
    start = end + 1;
  }
}

// Lines for the user on standard error, where they are seen.
void tell(const std::string& lines) {
  if (lines.empty()) return;
  if (g_host.terminal_shown)
    g_host.told_later.push_back(lines);
  else
    print_lines(lines);
}

bool input_exhausted() {
  bool interactive = g_host.backend != nullptr && g_host.backend->interactive();
  return !interactive && script_finished();
}

// Simulated time in front of a person: machine time may lag the host's but
// never runs ahead of it, so waiting for a key does not burn the processor.
void hold_simulated_time_to_host() {
  if (clock_mode() != ClockMode::SIMULATED || !g_host.backend->interactive()) return;
  Nanos start = static_cast<Nanos>(g_host.host_start.tv_sec) * NS_PER_S +
                static_cast<Nanos>(g_host.host_start.tv_nsec);
  Nanos due = start + clock_now();
  timespec until{static_cast<time_t>(due / NS_PER_S), static_cast<long>(due % NS_PER_S)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void pump(void*) {
  // A signal that asks us to end switches the machine off, as the key does.
  if (host_stop_signal() != 0) machine_power_off();
  tell(audio_out_take_notice());
  if (g_host.backend == nullptr) return;
  g_host.backend->pump();
  hold_simulated_time_to_host();
}

// While the user's shell runs in a terminal emulator of its own, the
// screen stays up and alive; keys typed to it meanwhile are not the
// program's, so they are dropped again (those from before are kept).
void pump_while_child_runs() {
  if (g_host.backend == nullptr) return;
  const int kept = keyboard_buffered();
  g_host.backend->pump();
  std::vector<uint16_t> keys;
  while (keyboard_buffered() > 0) keys.push_back(keyboard_pop());
  for (int i = 0; i < kept && i < static_cast<int>(keys.size()); ++i)
    keyboard_push(static_cast<uint8_t>(keys[i] >> 8), static_cast<uint8_t>(keys[i]));
}

bool nothing_to_show(void*) { return g_host.backend->nothing_to_show(); }
bool wait_for_input(void*, int64_t until_ns) { return g_host.backend->wait_for_input(until_ns); }

bool read_text_file(const std::string& path, std::string& text) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  auto size = static_cast<size_t>(fs::file_size(path, ec));
  if (ec) return false;
  text.resize(size);
  in.read(text.data(), static_cast<std::streamsize>(size));
  return !in.bad();
}

std::string program_folder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec).string() : exe.parent_path().string();
}

std::string config_folder() { return user_config_folder(); }

DosConfig dos_config(const HostOptions& options) {
  DosConfig dos;
  dos.drives.push_back({'C', "/"});
  for (const DriveMapping& d : options.drives) {
    bool replaced = false;
    for (DriveMapping& have : dos.drives)
      if (have.letter == d.letter) {
        have = d;
        replaced = true;
      }
    if (!replaced) dos.drives.push_back(d);
  }
  std::error_code ec;
  dos.current_host_dir = fs::current_path(ec).string();
  dos.program_host_dir = program_folder();
  dos.config_host_dir = config_folder();
  dos.environment = {"COMSPEC=Z:\\COMMAND.COM", "PATH=Z:\\"};
  dos.machine_options = join_machine_options(options.inherited);
  return dos;
}

std::unique_ptr<DisplayBackend> make_backend(DisplayKind kind, const ProgramInfo& info,
                                             const HostOptions& options, std::string* error) {
  switch (kind) {
    case DisplayKind::WINDOW:
      return make_window_backend(info.host_name, options.scale, error);
    case DisplayKind::TERMINAL:
      // Console programs leave their last screen behind, as on a DOS console.
      if (info.converter) terminal_set_keep_final_screen(true);
      return make_terminal_backend(options.terminal_graphics, error);
    case DisplayKind::NONE:
      break;
  }
  return make_none_backend();
}

// An ordinary run tries the displays in turn; the first that starts wins.
std::unique_ptr<DisplayBackend> default_backend(const ProgramInfo& info, const HostOptions& options,
                                                DisplayKind& chosen, std::string* error) {
  std::vector<DisplayKind> order;
  bool window = !info.converter && window_display_named();
  bool terminal = stdout_is_terminal();
  if (info.converter && terminal) order.push_back(DisplayKind::TERMINAL);
  // A console program whose output goes to a file writes plain lines there,
  // with no window of its own.
  if (window && !info.converter) order.push_back(DisplayKind::WINDOW);
  if (!info.converter && terminal) order.push_back(DisplayKind::TERMINAL);
  for (DisplayKind kind : order) {
    // A terminal that cannot show the screen is said, not played to blind.
    if (kind == DisplayKind::TERMINAL && !terminal_usable(error)) return nullptr;
    std::string failed;
    if (auto backend = make_backend(kind, info, options, &failed)) {
      chosen = kind;
      return backend;
    }
    // A display that cannot be had, with no terminal to show the screen
    // instead, is said rather than played to unseen.
    if (kind == DisplayKind::WINDOW && !terminal) {
      *error = failed;
      return nullptr;
    }
  }
  chosen = DisplayKind::NONE;
  return make_none_backend();
}

int refuse(const ProgramInfo& info, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", info.host_name, host_shown_text(message).c_str());
  return EXIT_USAGE;
}

// A command line that could not be read: said, with where to look, as GNU
// programs do.
int refuse_usage(const ProgramInfo& info, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", info.host_name,
               host_shown_text(message).c_str(), info.host_name);
  return EXIT_USAGE;
}

int unusable(const ProgramInfo& info, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", info.host_name, host_shown_text(message).c_str());
  return EXIT_NO_DISPLAY;
}
}  // namespace

void host_abandon_run(const char* reason) {
  std::fflush(stdout);
  std::string audio_error;
  audio_out_stop(audio_error);
  std::fprintf(stderr, "%s: %s\n", g_host.program_name, reason);
  print_lines(audio_error);
  std::fflush(stderr);
  _exit(EXIT_NO_DISPLAY);
}

int platform_main(int argc, char** argv, const ProgramInfo& info, ProgramMain program_main) {
  host_open_closed_standard_streams();
  // Before any display starts: SDL then leaves these signals to us.
  host_stop_signals_catch();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const char* inherited_env = std::getenv("ZM_MACHINE");
  // Read once and dropped, so only a program started through DOS has it.
  const bool dos_arguments = std::getenv(DOS_ARGUMENTS_VARIABLE) != nullptr;
  unsetenv(DOS_ARGUMENTS_VARIABLE);
  const char* aliases_env = std::getenv(DOS_ALIASES_VARIABLE);
  const std::string inherited_aliases = dos_arguments && aliases_env != nullptr ? aliases_env : "";
  unsetenv(DOS_ALIASES_VARIABLE);
  std::vector<std::string> inherited =
      split_machine_options(inherited_env != nullptr ? inherited_env : "");

  HostOptions options;
  std::string error;
  if (!parse_host_options(inherited, args, options, error)) return refuse_usage(info, error);
  if (options.help) {
    print_program_help(info);
    return 0;
  }
  if (options.version) {
    std::printf("%s %s\n", info.host_name, VERSION);
    return 0;
  }

  Script script;
  if (!options.script_path.empty()) {
    std::string text;
    if (!read_text_file(options.script_path, text))
      return refuse(info, "cannot read script: " + options.script_path);
    if (!parse_script(text, script, error)) return refuse(info, options.script_path + ":" + error);
  }

  std::shared_ptr<MicSound> mic;
  if (!options.mic_path.empty()) {
    mic = std::make_shared<MicSound>();
    if (!load_mic_sound(options.mic_path, *mic, error)) return refuse(info, error);
  }

  g_host = HostState{};
  g_host.program_name = info.host_name;
  DisplayKind kind = options.display;
  if (dos_arguments) {
    // Started by a program through DOS: the parent keeps the screen, as the
    // one the child would draw on is the parent's.
    kind = DisplayKind::NONE;
    g_host.backend = make_none_backend();
  } else if (options.display_given) {
    if (kind == DisplayKind::TERMINAL && !terminal_usable(&error)) return unusable(info, error);
    g_host.backend = make_backend(kind, info, options, &error);
    if (g_host.backend == nullptr) return unusable(info, error);
  } else {
    g_host.backend = default_backend(info, options, kind, &error);
    if (g_host.backend == nullptr) return unusable(info, error);
  }

  MachineConfig machine;
  machine.clock = options.clock_given         ? options.clock
                  : kind == DisplayKind::NONE ? ClockMode::SIMULATED
                                              : ClockMode::REAL;
  machine.heap_kb = options.heap_kb;
  machine.sound_card = options.sound_card;
  machine.card_irq = options.card_irq;
  machine.dsp_version = options.dsp_version;
  machine.mic = mic;
  machine.xms_present = options.xms_present;
  machine.xms_kb = options.xms_kb;
  if (machine.clock == ClockMode::SIMULATED) machine.start_ticks = SIMULATED_START_TICKS;
  DosConfig dos = dos_config(options);
  dos.inherited_aliases = inherited_aliases;
  boot_platform(machine, dos);

  // Nothing shown, nothing heard, unless asked for.
  AudioOutOptions audio;
  // The converters make no sound: they need no device unless asked for one.
  audio.device =
      options.audio_given ? options.audio_device : kind != DisplayKind::NONE && !info.converter;
  audio.wav_path = options.audio_out_path;
  audio.dsp_path = options.dsp_out_path;
  audio.card_filter = options.audio_filter;
  std::string warning;
  if (!audio_out_start(audio, error, warning)) {
    g_host.backend->shutdown();
    return refuse(info, error);
  }
  if (!warning.empty()) g_host.backend->notice(warning);
  g_host.terminal_shown = kind == DisplayKind::TERMINAL;
  tell(warning);

  keyboard_set_exhausted_query(input_exhausted);
  dos_set_child_wait_hook(pump_while_child_runs);
  film_watch_start();
  if (!options.script_path.empty()) script_start(script, info.host_name);
  clock_gettime(CLOCK_MONOTONIC, &g_host.host_start);
  FramePumpIdle idle;
  if (g_host.backend->waits_for_input()) idle = FramePumpIdle{nothing_to_show, wait_for_input};
  frame_pump_start(pump, nullptr, idle);

  // The program sees its own DOS path first, then host paths in DOS form.
  std::vector<std::string> dos_args;
  dos_args.push_back(std::string("Z:\\") + info.dos_name);
  for (const std::string& given : options.program_args) {
    // The first argument names the film (or the converters' pattern), with
    // or without its extension; a later one is never a film's name.
    const std::string arg =
        !dos_arguments && &given == &options.program_args.front() ? host_film_path(given) : given;
    std::error_code ec;
    std::string dos_name;
    if (!dos_arguments && fs::exists(arg, ec)) {
      fs::path p = fs::absolute(arg, ec).lexically_normal();
      if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
      dos_name = dos_name_for_host_path(p.string());
    }
    dos_args.push_back(dos_name.empty() ? arg : dos_name);
  }
  std::vector<char*> dos_argv;
  for (std::string& a : dos_args) dos_argv.push_back(a.data());
  dos_argv.push_back(nullptr);

  int status = 0;
  try {
    status = program_main(static_cast<int>(dos_args.size()), dos_argv.data());
    dos_program_ended();
  } catch (const MachinePowerOff&) {
    status = 0;
  }
  std::fflush(stdout);
  std::string audio_error;
  const bool recorded = audio_out_stop(audio_error);
  const bool dumped = !script_dump_failed();
  frame_pump_stop();
  g_host.backend->shutdown();
  g_host.backend.reset();
  g_host.terminal_shown = false;
  for (const std::string& lines : g_host.told_later) print_lines(lines);
  print_lines(audio_error);
  // What was asked for and not made is a failure, whatever the program did.
  if ((!recorded || !dumped) && status == 0) status = EXIT_OUTPUT_FAILED;
  script_reset();
  std::fflush(nullptr);
  if (int signal_number = host_stop_signal(); signal_number != 0) host_end_by_signal(signal_number);
  return status;
}
