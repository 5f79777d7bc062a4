#pragma once
// The two forms of the inspector's answer: lines for people, and one JSON
// document of a fixed shape (docs/zm-info.md) for programs.
#include <string>
#include <vector>

#include "programs/inspect/film_report.h"
#include "programs/inspect/json_writer.h"

namespace inspect {

std::string text_report(const FilmReport& r);
std::string json_report(const std::vector<FilmReport>& films);

// The same document handed to `sink` film by film, as each is inspected:
// its memory is one film's, however many films there are.
class JsonReport {
 public:
  explicit JsonReport(JsonWriter::Sink sink);
  void add(const FilmReport& r);
  // Closes the document; false when any of it could not be written.
  bool finish();

 private:
  JsonWriter j_;
};

const char* stage_name(Stage stage);
const char* ending_name(Ending ending);

}  // namespace inspect
