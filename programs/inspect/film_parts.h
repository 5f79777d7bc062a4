#pragma once
// The steps of inspect_film that each version shares or has alone.
#include <cstdint>
#include <string>
#include <vector>

#include "programs/inspect/film_file.h"
#include "programs/inspect/film_report.h"

namespace inspect {

inline void add_problem(FilmReport& r, Stage stage, std::string code, std::string message) {
  r.problems.push_back({stage, std::move(code), std::move(message)});
}
inline void add_warning(FilmReport& r, Stage stage, std::string code, std::string message) {
  r.warnings.push_back({stage, std::move(code), std::move(message)});
}

// The plain text of a complemented field: up to its first zero byte.
std::string field_text(const uint8_t* field, size_t size);

// Versions 1 and 2: what the converters make of the file.
void inspect_version_1(FilmFile& file, FilmReport& r);
void inspect_version_2(FilmFile& file, FilmReport& r);
// Version 3: what the loader makes of it.
void inspect_version_3(FilmFile& file, FilmReport& r);

// The frame list's readable entries, its warnings and its chains, and the
// playing time when nothing stops the film.
void describe_frames(FilmReport& r, const std::vector<uint8_t>& list);

}  // namespace inspect
