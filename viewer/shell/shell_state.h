#pragma once
// Program-wide state of the viewer, one record so a test can reset it.
#include <cstdint>

#include "viewer/anim/load_status.h"

constexpr int PROGRAM_PATH_SIZE = 128;
constexpr int FILE_NAME_SIZE = 15;  // name, dot, "ZM" and NUL

struct ShellState {
  char program_path[PROGRAM_PATH_SIZE] = {};
  char settings_path[PROGRAM_PATH_SIZE] = {};
  LoadStatus pending_status = LOAD_OK;
  char current_file_name[FILE_NAME_SIZE] = {};
};

extern ShellState shell;
void reset_shell_state();
