/*
 * Brings the viewer up, plays a film named on the command line, runs the main loop and shuts down.
 * The start-up order matters: paths come before the settings that are read from them, default
 * colours before the stored ones that replace them, and settings before the sound start that
 * follows them.
 */
#include "viewer/shell/zmview_main.h"

#include <cstring>

#include "common/textscreen/text_screen.h"
#include "platform/dos/dos.h"
#include "viewer/anim/extended_memory.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/timing.h"
#include "viewer/shell/command_line.h"
#include "viewer/shell/dos_handlers.h"
#include "viewer/shell/main_loop.h"
#include "viewer/shell/settings.h"
#include "viewer/shell/shell_state.h"
#include "viewer/sound/sound_device.h"
#include "viewer/textui/browser.h"
#include "viewer/textui/main_screen.h"

namespace {

constexpr const char* VIEWER_PROMPT = "PROMPT=[ZM VIEWER] $p$g";
// The settings file is the program's own path with CFG for its extension.
constexpr const char* SETTINGS_EXTENSION = "CFG";
constexpr size_t EXTENSION_LENGTH = 3;

void set_program_paths(const char* argument0) {
  std::strncpy(shell.program_path, argument0, PROGRAM_PATH_SIZE - 1);
  shell.program_path[PROGRAM_PATH_SIZE - 1] = '\0';
  std::strcpy(shell.settings_path, shell.program_path);
  const size_t length = std::strlen(shell.settings_path);
  // Cuts the last three characters: "C:\V\VIEW.EXE" becomes "C:\V\VIEW." and then "C:\V\VIEW.CFG".
  // A path shorter than three characters gives just "CFG".
  shell.settings_path[length < EXTENSION_LENGTH ? 0 : length - EXTENSION_LENGTH] = '\0';
  std::strcat(shell.settings_path, SETTINGS_EXTENSION);
}

void shutdown() {
  release_animation();
  stop_sound();
  restore_text_mode();
}

}  // namespace

int zmview_main(int argc, char** argv) {
  animation.xms_present = xms_detect();
  restore_text_mode();
  load_screen_font(FontTarget::TEXT);
  set_cursor_shape(0);
  set_default_text_palette();
  set_program_paths(argc > 0 ? argv[0] : "");
  // In place before the first disk access, so that a critical error there fails the call instead
  // of prompting.
  install_dos_handlers();
  calibrate_delay();
  read_settings();
  start_sound();
  browser.remembered_entry = 0;
  browser.page_start = 1;
  dos_putenv(VIEWER_PROMPT);
  if (argc > 1) handle_command_line(argv[1]);
  draw_main_screen();
  main_loop();
  shutdown();
  // Comes after shutdown has restored text mode, so the message is not wiped with the graphics
  // screen.
  report_save_failure();
  return 0;
}
