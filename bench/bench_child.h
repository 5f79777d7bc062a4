#pragma once
// A program started as a user starts it, in `folder`, its output dropped:
// the host time it took, its processor time and its peak memory.
#include <string>
#include <vector>

struct ChildRun {
  double ms = 0;
  double cpu_ms = 0;  // user and system
  long peak_kb = 0;
  int status = -1;
};

ChildRun run_child(const std::vector<std::string>& args, const std::string& folder);
// A program built beside the benchmarks (in the build folder).
std::string built_program(const std::string& name);
