/*
 * Makes a uniquely named folder on construction, throwing if it cannot, and deletes it on
 * destruction.
 */
#include "tests/support/e2e/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {
// Two letters and mkdtemp's six: eight characters, no extension.
constexpr const char* FOLDER_PATTERN = "zmXXXXXX";
}  // namespace

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / FOLDER_PATTERN).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code remove_all() reports failure without throwing filesystem errors out of the
  // destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}
