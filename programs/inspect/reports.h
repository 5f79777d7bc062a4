#pragma once
// The two forms of the inspector's answer: lines for people, and one JSON
// document of a fixed shape (docs/zm-info.md) for programs.
#include <string>
#include <vector>

#include "programs/inspect/film_report.h"

namespace inspect {

std::string text_report(const FilmReport& r);
std::string json_report(const std::vector<FilmReport>& films);

const char* stage_name(Stage stage);
const char* ending_name(Ending ending);

}  // namespace inspect
