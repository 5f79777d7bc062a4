/*
 * Builds frame lists for the inspector's tests, writes films into a temporary folder and runs the
 * inspector on them. inspect() goes through put(), so the film is read from a real file, which
 * stays in the folder for a chain from another film.
 */
#include "tests/inspect/inspect_fixture.h"

#include <cctype>

#include "programs/inspect/inspect_film.h"
#include "tests/support/e2e/host_files.h"

std::vector<uint16_t> run_words(const std::string& text) {
  std::vector<uint16_t> words;
  // The cast keeps letters above 0x7F from being sign-extended where char is signed: 0x82 becomes
  // 0x0082, not 0xFF82.
  for (char c : text) words.push_back(static_cast<uint8_t>(c));
  words.push_back(0);
  return words;
}

std::vector<uint16_t> joined(const std::vector<std::vector<uint16_t>>& parts) {
  std::vector<uint16_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<std::string> codes_of(const std::vector<inspect::Problem>& problems) {
  std::vector<std::string> codes;
  for (const inspect::Problem& p : problems) codes.push_back(p.code);
  return codes;
}

std::string InspectFolder::put(const std::string& name, const std::string& bytes) const {
  const std::string path = folder_.path(name);
  write_file(path, bytes);
  return path;
}

inspect::FilmReport InspectFolder::inspect(const std::string& name,
                                           const std::string& bytes) const {
  return inspect::inspect_film(put(name, bytes));
}

std::string case_name(const char* what) {
  std::string name;
  bool upper = true;
  for (const char* c = what; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
      upper = false;
    } else {
      // Dropped characters raise the next letter: "inside a picture's pixels" gives
      // InsideAPictureSPixels.
      upper = true;
    }
  }
  return name;
}
