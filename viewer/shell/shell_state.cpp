/*
 * Holds the program-wide shell record and sets it back to its defaults.
 */
#include "viewer/shell/shell_state.h"

ShellState shell;

void reset_shell_state() { shell = ShellState{}; }
