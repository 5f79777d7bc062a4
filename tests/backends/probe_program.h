#pragma once
// The backend tests' probe program, built beside the test program.
#include <filesystem>
#include <string>

inline std::string probe_program() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "zm_backend_probe").string();
}
