#pragma once
// Setting up DOS on a fresh machine: drives, the program drive Z:, the
// environment.
#include <string>
#include <vector>

struct DriveMapping {
  char letter;            // 'A'..'Y'
  std::string host_path;  // host folder
};

struct DosConfig {
  std::vector<DriveMapping> drives;      // default: C: = host root
  std::string current_host_dir;          // becomes the current drive and directory
  std::string program_host_dir;          // folder of the installed programs (Z:)
  std::string config_host_dir;           // where Z:\*.CFG live
  std::vector<std::string> environment;  // initial NAME=value strings
  std::string machine_options;           // passed to children in ZM_MACHINE
};

void dos_boot(const DosConfig& config);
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
void dos_set_child_hooks(DosChildHook before, DosChildHook after);
