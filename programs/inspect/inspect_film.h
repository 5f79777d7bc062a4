#pragma once
// Reads one film of any version, as far as it can be read, into a report.
#include <string>

#include "programs/inspect/film_report.h"

namespace inspect {

FilmReport inspect_film(const std::string& path);

// Whether the report has a problem that stops the film from playing.
inline bool has_problems(const FilmReport& r) { return !r.problems.empty(); }

}  // namespace inspect
