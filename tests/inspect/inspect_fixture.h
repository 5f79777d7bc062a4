#pragma once
// Films written into a fresh folder for the inspector's tests, and the
// inspector's answers about them.
#include <cstdint>
#include <string>
#include <vector>

#include "programs/inspect/film_report.h"
#include "tests/support/e2e/temp_folder.h"
#include "tools/zmwriter/zm_writer.h"

// Frame-list words spelling `text`, ended by the zero word.
std::vector<uint16_t> run_words(const std::string& text);
// `parts` one after the other.
std::vector<uint16_t> joined(const std::vector<std::vector<uint16_t>>& parts);

// The problem codes of a list, in order.
std::vector<std::string> codes_of(const std::vector<inspect::Problem>& problems);

class InspectFolder {
 public:
  // Writes `bytes` as `name` and answers its path.
  std::string put(const std::string& name, const std::string& bytes) const;
  inspect::FilmReport inspect(const std::string& name, const std::string& bytes) const;
  const TempFolder& folder() const { return folder_; }

 private:
  TempFolder folder_;
};

// A test name from a case's description: its letters and digits.
std::string case_name(const char* what);
