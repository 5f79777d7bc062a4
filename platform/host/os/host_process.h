#pragma once
#include "platform/host_only.h"
// Starting a host program and waiting for it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HostProgramStart {
  std::string program;                   // host path of the executable
  std::vector<std::string> arguments;    // the whole argument vector, its name first
  std::vector<std::string> environment;  // NAME=value: all the child gets
  std::string folder;                    // the child's working folder
  // Called about once a display frame while the child runs, when set (a
  // window must go on showing itself); it may throw to stop waiting.
  std::function<void()> while_waiting;
  // Its standard output and error go nowhere (a helper whose lines are not
  // the user's business).
  bool quiet = false;
};

// Why a program did not start.
enum class HostStartError { NONE, NO_MEMORY, ACCESS_DENIED, NOT_FOUND };

struct HostProgramEnd {
  HostStartError start_error = HostStartError::NONE;
  bool exited = false;      // ended by itself rather than by a signal
  uint8_t exit_status = 0;  // when it exited
};

// Runs the program and waits for it. While it runs, this process ignores the
// keyboard's interrupt and quit signals, as a command runner does: `before`
// runs once they are ignored, just before the start, and `after` once the
// child has ended (or failed to start), before they are restored.
HostProgramEnd host_run_program(const HostProgramStart& start, const std::function<void()>& before,
                                const std::function<void()>& after);

// A plain file this process may execute.
bool host_is_executable_file(const std::string& path);
// An interactive shell needs standard input to be a terminal.
bool host_stdin_is_terminal();
// The user's shell, or the system's when none is set.
std::string host_user_shell();
