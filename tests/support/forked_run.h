#pragma once
// Runs a piece of a test in a child process with a time limit, so a call
// that hangs (or a resource limit that kills) fails the test and never the
// suite. The child inherits the test's machine as it stands.
#include <functional>
#include <string>

struct ForkedResult {
  bool finished = false;  // false: killed at the time limit
  int status = -1;        // exit status, or 128 + signal
  std::string report;     // what the child wrote to `report`
};

// `body` writes its findings through the callback; its return value is the
// child's exit status.
ForkedResult run_forked(
    double seconds, const std::function<int(const std::function<void(const std::string&)>&)>& body);
