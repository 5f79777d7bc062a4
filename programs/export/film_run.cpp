/*
 * Runs the viewer and the converters as programs on a freshly booted simulated machine. For a
 * film, run_film hooks callbacks into the frame pump, port writes, delays and audio; they share
 * one Run and turn what the viewer does into pictures, sound and a title end for the observer. A
 * run ends when the viewer returns to text or exits, or when a callback cuts it; switching the
 * machine off reaches run_program as MachinePowerOff. convert_film and probe_film use the same
 * boot without an observer. Viewer and converter state is global, so runs must follow one another
 * and reset it.
 */
#include "programs/export/film_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "converters/console.h"
#include "converters/converter_state.h"
#include "converters/front_end.h"
#include "converters/zm-conv/zm_conv_main.h"
#include "converters/zmconv12/zmconv12_main.h"
#include "platform/devices/keyboard.h"
#include "platform/dos/dos_boot.h"
#include "platform/host/audio_out.h"
#include "platform/host/boot.h"
#include "platform/host/frame_pump.h"
#include "platform/host/os/host_stop_signals.h"
#include "platform/host/picture_watch.h"
#include "platform/machine/delay.h"
#include "platform/machine/memory.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"
#include "programs/export/film_folder.h"
#include "programs/export/output_file.h"
#include "viewer/anim/extended_memory.h"
#include "viewer/anim/loader.h"
#include "viewer/shell/viewer_state.h"
#include "viewer/shell/zmview_main.h"

namespace {

constexpr uint8_t LAST_DAC_INDEX = 255;
constexpr int DAC_COMPONENTS_WRITTEN = 3;

// The state of one run. It lives on run_film's stack while the callbacks hold its address, so they
// must be detached before run_film returns.
struct Run {
  const FilmRunOptions* options = nullptr;
  FilmObserver* observer = nullptr;
  FilmRunResult result;
  PictureWatch watch;
  std::unique_ptr<VgaFrame> frame = std::make_unique<VgaFrame>();
  bool ended = false;
  // The palette load's last colour: its index, then its three components.
  bool last_colour_indexed = false;
  int last_colour_components = 0;
  uint64_t waits = 0;
  // Meaningful only while cut_scheduled is true.
  EventId cut_event = 0;
  bool cut_scheduled = false;
};

// The first call settles the end time and the cut flag; later ones change nothing, so callbacks
// need not know which of them came first.
void finish(Run& run, Nanos at, bool cut) {
  if (run.ended) return;
  run.ended = true;
  run.result.end = at;
  run.result.cut = cut;
}

void on_cut(void* context, Nanos due) {
  auto* run = static_cast<Run*>(context);
  // The event has fired, so run_film must not cancel it afterwards.
  run->cut_scheduled = false;
  // Must come before finish, which sets `ended` and would make this false.
  run->result.duration_cut = !run->ended;
  finish(*run, due, true);
  machine_power_off();
}

void on_frame(void* context) {
  auto* run = static_cast<Run*>(context);
  // Tested ahead of `ended`, so a stop request still switches off a machine left running after its
  // film is over.
  if (host_stop_signal() != 0 || !run->observer->keep_going()) {
    run->result.stopped = true;
    finish(*run, clock_now(), true);
    machine_power_off();
  }
  if (run->ended) return;
  const VgaState& vga = vga_state();
  bool graphics = vga.mode == VideoMode::GRAPHICS_320X200;
  bool changed = run->watch.take_new_picture();
  if (!graphics) {
    // Text again after playback: the viewer is back at its browser.
    if (run->result.shown) {
      finish(*run, clock_now(), false);
      // With to_switch_off the viewer runs on after the end is recorded, and later frames are
      // dropped by the `ended` test above.
      if (!run->options->to_switch_off) machine_power_off();
    }
    return;
  }
  Nanos now = clock_now();
  if (!run->result.shown) {
    run->result.shown = true;
    run->result.start = now;
    // The duration counts from the first graphics frame, title included: a first frame at 2 s and
    // a duration of 10 s put the cut at 12 s.
    if (run->options->duration) {
      run->cut_event = clock_schedule(now + *run->options->duration, on_cut, run);
      run->cut_scheduled = true;
    }
  }
  if (!changed) return;
  vga_render(*run->frame);
  ShownPicture shown;
  shown.at = now;
  // The same buffer is rendered into for each picture, so an observer that wants to keep one must
  // copy it during the call.
  shown.frame = run->frame.get();
  shown.indices = mem_at(FarPtr{GRAPHICS_SEGMENT, 0});
  shown.dac = vga.dac;
  run->observer->picture(shown);
}

// Takes the title to be over once colour 255 has been loaded for the first time: 255 written to
// the index port, then three data bytes. Another index written in between clears the flag, and a
// new 255 starts the count again. The third byte's time becomes title_end.
void on_port(void* context, uint16_t port, uint8_t value, Nanos at) {
  auto* run = static_cast<Run*>(context);
  if (run->result.title_ended) return;
  if (port == VGA_DAC_WRITE_INDEX_PORT) {
    run->last_colour_indexed = value == LAST_DAC_INDEX;
    run->last_colour_components = 0;
  } else if (port == VGA_DAC_DATA_PORT && run->last_colour_indexed &&
             ++run->last_colour_components == DAC_COMPONENTS_WRITTEN) {
    run->result.title_end = at;
    run->result.title_ended = true;
    run->observer->title_over(at, mem_at(FarPtr{GRAPHICS_SEGMENT, 0}));
  }
}

void on_wait(void* context, uint16_t, Nanos at) {
  auto* run = static_cast<Run*>(context);
  if (!run->result.title_ended || !run->options->cut_at_wait || run->ended) return;
  // Waits are counted from the title's end. With cut_at_wait at 3, three calls pass and the fourth
  // ends the run at its own time; with 0 the first call does.
  if (++run->waits == *run->options->cut_at_wait + 1) {
    finish(*run, at, true);
    machine_power_off();
  }
}

// Samples are passed on without regard to `ended` or the title, so an observer has to place them
// against the result's times itself.
void on_sound(void* context, const int16_t* samples, size_t count) {
  static_cast<Run*>(context)->observer->sound(samples, count);
}

// The only key a run can get is the one pushed before the viewer starts, so the answer never
// changes.
bool no_more_input() { return true; }

void reset_converters() {
  reset_converter_state();
  reset_front_end_state();
  reset_console_state();
}

void boot_over(const std::string& folder, SoundCardChoice card) {
  MachineConfig machine;
  machine.clock = ClockMode::SIMULATED;
  machine.start_ticks = SIMULATED_START_TICKS;
  machine.sound_card = card;
  DosConfig dos = dos_config_over_folder(folder);
  dos.environment = {"COMSPEC=Z:\\COMMAND.COM", "PATH=Z:\\"};
  boot_platform(machine, dos);
  keyboard_set_exhausted_query(no_more_input);
}

// Runs a program of the system with its arguments; switching off ends it.
int run_program(int (*program)(int, char**), std::vector<std::string> args) {
  // The pointers lead into `args`, taken by value so that the strings are writable and last for
  // the whole call. The closing null is not counted: two arguments give argc 2 and argv[2] null.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  try {
    return program(static_cast<int>(args.size()), argv.data());
  } catch (const MachinePowerOff&) {
    return 0;
  }
}

}  // namespace

FilmRunResult run_film(const FilmRunOptions& options, FilmObserver& observer) {
  reset_viewer_state();
  boot_over(options.folder, options.card);
  Run run;
  run.options = &options;
  run.observer = &observer;
  AudioOutOptions audio;
  audio.sink = on_sound;
  audio.sink_context = &run;
  std::string error, warning;
  audio_out_start(audio, error, warning);
  frame_pump_start(on_frame, &run);
  ports_observe_writes(on_port, &run);
  delay_observe(on_wait, &run);
  if (options.from_browser) {
    constexpr uint8_t ENTER_SCAN = 0x1C, ENTER_CHARACTER = 13;
    // Waiting in the keyboard before the viewer starts, this Enter picks the browser's first
    // entry, the film's copy.
    keyboard_push(ENTER_SCAN, ENTER_CHARACTER);
    run_program(zmview_main, {"Z:\\ZMVIEW.EXE"});
  } else {
    run_program(zmview_main, {"Z:\\ZMVIEW.EXE", FILM_DOS_PATH});
  }
  // Reached with the run still open when the viewer exits without a callback having ended it.
  if (!run.ended) finish(run, clock_now(), false);
  delay_observe(nullptr, nullptr);
  ports_observe_writes(nullptr, nullptr);
  // A cut still pending holds a pointer to `run`, which is about to go.
  if (run.cut_scheduled) clock_cancel(run.cut_event);
  frame_pump_stop();
  audio_out_stop(error);
  reset_viewer_state();
  return run.result;
}

void convert_film(const std::string& folder, uint8_t version, const std::string& name) {
  // The converters report on the console, which is the export's standard
  // output when that is not a terminal: it stays quiet for the run.
  std::fflush(stdout);
  // Keeps the real standard output under another descriptor so that it can be put back.
  int saved = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
  // Version 1 needs both converters in this order, each on a new machine; version 2 goes straight
  // to the second.
  if (version == 1) {
    boot_over(folder, SoundCardChoice::OFF);
    reset_converters();
    run_program(zmconv12_main, {"Z:\\ZMCONV12.EXE", name, "HIDDEN"});
  }
  boot_over(folder, SoundCardChoice::OFF);
  reset_converters();
  run_program(zm_conv_main, {"Z:\\ZM-CONV.EXE", name, "HIDDEN"});
  // Pushes out what the converters left in stdio's buffer while descriptor 1 still leads to
  // /dev/null; after the dup2 it would land in the real output.
  std::fflush(stdout);
  if (saved >= 0) {
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }
  if (quiet >= 0) close(quiet);
}

uint8_t probe_film(const std::string& folder, const std::string& name) {
  reset_viewer_state();
  boot_over(folder, SoundCardChoice::OFF);
  // The loader is called directly, without zmview_main, so extended memory is looked for here,
  // after the reset and before the load.
  animation.xms_present = xms_detect();
  uint8_t status = LOAD_OK;
  try {
    status = load_animation(("C:\\" + name).c_str());
    release_animation();
  } catch (const MachinePowerOff&) {
    // Here the power-off counts as a failed load, unlike in run_program, where it is an ordinary
    // end.
    status = LOAD_ABORTED;
  }
  reset_viewer_state();
  return status;
}
