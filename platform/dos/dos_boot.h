#pragma once
#include "platform/host_only.h"
// Setting up DOS on a fresh machine: drives, the program drive Z:, the
// environment.
#include <string>
#include <vector>

struct DriveMapping {
  char letter;            // 'A'..'Y'
  std::string host_path;  // host folder
};

// The machine options a child inherits (ZM_MACHINE) are one a line, so that
// a folder name with blanks in a drive option survives the trip.
constexpr char MACHINE_OPTIONS_SEPARATOR = '\n';

struct DosConfig {
  std::vector<DriveMapping> drives;  // default: C: = host root
  // Becomes the current drive and directory; a folder whose DOS path would
  // pass the current-directory limit becomes the root of a drive of its own
  // (the first free one from D:), as SUBST would make it.
  std::string current_host_dir;
  std::string program_host_dir;          // folder of the installed programs (Z:)
  std::string config_host_dir;           // where Z:\*.CFG live
  std::vector<std::string> environment;  // initial NAME=value strings
  // Passed to children in ZM_MACHINE, with the start folder's own drive added.
  std::string machine_options;
  // The parent's aliases (DOS_ALIASES_VARIABLE), so a short name it handed
  // over names the same host file here.
  std::string inherited_aliases;
};
// One host folder as everything: drive C:, the current folder, the programs'
// and the config folder (tests, benchmarks and fuzzing boot this way).
DosConfig dos_config_over_folder(const std::string& folder);

void dos_boot(const DosConfig& config);
// The program ended by itself (not by a switch-off): the host side of a
// delete it made last is done now.
void dos_program_ended();
// DOS form of a host path ("C:\\HOME\\USER\\FILM.ZM"), or empty if no drive maps it.
std::string dos_name_for_host_path(const std::string& host_path);
// Host path of a DOS path, or empty if it does not resolve.
std::string host_path_for_dos_name(const char* dos_path);
// Called around a child program (dos_exec), so the host backend can hand
// the terminal to it and take it back; `shell` is true for the user's
// interactive shell, false for one of the installed programs.
using DosChildHook = void (*)(bool shell);
// Set in the environment of an installed program started through DOS: its
// arguments are DOS strings and are handed over as they are.
constexpr const char* DOS_ARGUMENTS_VARIABLE = "ZM_DOS_ARGUMENTS";
// The parent's alias table, set beside it.
constexpr const char* DOS_ALIASES_VARIABLE = "ZM_DOS_ALIASES";
void dos_set_child_hooks(DosChildHook before, DosChildHook after);
// Called about once a display frame while the user's shell runs in a
// terminal emulator of the desktop, so the program's window goes on
// showing its screen (the shell's banner) meanwhile.
using DosWaitHook = void (*)();
void dos_set_child_wait_hook(DosWaitHook hook);
// Told the host path of each file the program opens for reading only, once
// it is open: how the host learns which film plays.
using DosReadOpenHook = void (*)(const std::string& host_path);
void dos_set_read_open_hook(DosReadOpenHook hook);
