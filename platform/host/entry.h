#pragma once
#include "platform/host_only.h"
// The programs' entry: parses the host options (--display, --clock,
// --audio, --machine, --script, --help, --version), boots the machine and
// DOS, starts the backend and runs the program with its DOS arguments.
// Switching the machine off ends the process with status 0.

struct ProgramInfo {
  const char* host_name;    // "zmview"
  const char* dos_name;     // "ZMVIEW.EXE", seen as Z:\ZMVIEW.EXE
  const char* description;  // one line for --help
  const char* usage;        // the program's own arguments, for --help
  bool converter;           // converters default to the terminal backend
  // What the program's own arguments are and its exit statuses, for --help.
  const char* details = "";
};

// argv[0] of program_main is the program's DOS path; every further argument
// that names an existing host path is handed over in its DOS form.
using ProgramMain = int (*)(int argc, char** argv);

int platform_main(int argc, char** argv, const ProgramInfo& info, ProgramMain program_main);
