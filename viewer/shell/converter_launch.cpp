/*
 * Loads the current film and, when its status asks for an upgrade, tries up to two ways to get
 * one. load_upgrading runs the converter and loads again, then falls back on a private upgrade and
 * a third load. Each failed attempt releases the animation before the next, and the result travels
 * in shell.pending_status.
 */
#include "viewer/shell/converter_launch.h"

#include <cstring>

#include "platform/bios/video_bios.h"
#include "platform/dos/dos.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "viewer/anim/loader.h"
#include "viewer/shell/command_line.h"
#include "viewer/shell/shell_state.h"

namespace {

constexpr uint32_t CONVERTER_MEMORY_NEEDED = 100000;
constexpr const char* CONVERTER_NAME = "ZM-CONV.EXE";
constexpr const char* HIDDEN_ARGUMENT = "HIDDEN";
constexpr FarPtr GRAPHICS_FRAME_BUFFER{0xA000, 0};
constexpr uint32_t GRAPHICS_FRAME_BYTES = 64000;
constexpr uint8_t BACKGROUND_REGISTER = 0;
constexpr uint8_t TEXT_GREY_REGISTER = 7;
// Column 8 of row 1: in the main screen's hidden strip.
constexpr uint8_t CHILD_CURSOR_ROW = 0, CHILD_CURSOR_COLUMN = 7;
constexpr int COMMAND_SIZE = PATH_PART_SIZE * 2;

}  // namespace

void launch_converter(uint8_t first_file) {
  // The converter is sought beside the settings file, since the browser changes the current
  // directory.
  DosPathParts own;
  split_dos_path(shell.settings_path, own);
  if (heap_free_bytes() < CONVERTER_MEMORY_NEEDED) {
    shell.pending_status = LOAD_NO_MEMORY;
    return;
  }
  // Between films the screen is in graphics mode: 64000 bytes are its 320 x 200 pixels.
  if (first_file == 0) {
    bios_set_dac_register(BACKGROUND_REGISTER, 0, 0, 0);
    mem_fill(GRAPHICS_FRAME_BUFFER, 0, GRAPHICS_FRAME_BYTES);
  }
  // Drive, directory and name need at most 2 + 127 + 11 characters and a NUL, 141 of the 256
  // bytes.
  char command[COMMAND_SIZE] = {};
  std::strcpy(command, own.drive);
  std::strcat(command, own.directory);
  std::strcat(command, CONVERTER_NAME);
  bios_set_cursor_position(CHILD_CURSOR_ROW, CHILD_CURSOR_COLUMN);
  const char* const argv[] = {command, shell.current_file_name, HIDDEN_ARGUMENT, nullptr};
  uint16_t exit_code = 0;  // the reload tells what happened
  dos_exec(command, argv, exit_code);
  if (first_file == 0) bios_set_dac_register(TEXT_GREY_REGISTER, 0, 0, 0);
  // Provisional: load_upgrading overwrites it with the status of the reload.
  shell.pending_status = LOAD_OK;
}

uint8_t load_upgrading(uint8_t first_file) {
  shell.pending_status = load_animation(shell.current_file_name);
  if (shell.pending_status != LOAD_NEEDS_UPGRADE) return shell.pending_status;
  // Only this second load tells whether ZM-CONV did its work.
  release_animation();
  launch_converter(first_file);
  shell.pending_status = load_animation(shell.current_file_name);
  if (shell.pending_status != LOAD_NEEDS_UPGRADE) return shell.pending_status;
  release_animation();
  // If the memory is short or the private upgrade fails, the status stays LOAD_NEEDS_UPGRADE and
  // no film is held.
  if (heap_free_bytes() >= CONVERTER_MEMORY_NEEDED &&
      dos_upgrade_privately(shell.current_file_name) == DOS_OK)
    shell.pending_status = load_animation(shell.current_file_name);
  return shell.pending_status;
}
