// zm-info: what a ZM film holds and whether it can be played, for people
// (text) or programs (--json).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/film_name.h"
#include "platform/host/os/host_shown_text.h"
#include "platform/host/os/host_standard_streams.h"
#include "programs/inspect/inspect_film.h"
#include "programs/inspect/reports.h"

namespace {

constexpr int EXIT_PROBLEM = 1;
constexpr int EXIT_USAGE = 2;
constexpr const char* PROGRAM = "zm-info";

void print_help() {
  std::printf(
      "Usage: %s [OPTION]... FILM...\n"
      "Describes ZM animation files of every version: title and author, pictures,\n"
      "the frame list as commands, the sound clips, the playing time at the\n"
      "default speed, every problem that would stop a film from playing, and\n"
      "warnings of what plays otherwise than written (a chain to a film not there).\n"
      "\n"
      "  --json          one JSON document for all the films (see zm-info(1))\n"
      "  -h, --help      this text\n"
      "  -V, --version   the version\n"
      "  --              what follows are films, even if it starts with -\n"
      "\n"
      "Exit status: 0 when every film can be played (warnings or not), 1 when\n"
      "one has a problem, 2 for a bad command line.\n",
      PROGRAM);
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM,
               host_shown_text(message).c_str(), PROGRAM);
  return EXIT_USAGE;
}

// The first failed write's error: later calls (opening films) reset errno.
int write_error = 0;

// Also the sink given to the JSON report. A short write returns false and keeps errno at once,
// before a later call can change it.
bool write_all(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return true;
  if (write_error == 0) write_error = errno;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before any film is opened: a new file takes the lowest free descriptor, which could
  // otherwise be the one that standard output writes to.
  host_open_closed_standard_streams();
  bool json = false;
  bool options_done = false;
  std::vector<std::string> films;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An empty argument and a lone - count as film names, as does everything after --.
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      films.push_back(host_film_path(arg));
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "-h" || arg == "--help") {
      // Acts at once: an unknown option before -h is an error, one after it is never looked at.
      print_help();
      return 0;
    } else if (arg == "-V" || arg == "--version") {
      std::printf("%s %s\n", PROGRAM, ZM_PROJECT_VERSION);
      return 0;
    } else {
      return usage_error("unknown option '" + arg + "'");
    }
  }
  if (films.empty()) return usage_error("no film named");

  // One film at a time, in either form: a long list shows as it goes and
  // holds one film's report at most.
  bool problems = false;
  bool written = true;
  std::optional<inspect::JsonReport> document;
  // Whether document holds a value is what chooses the form in the loop below.
  if (json) document.emplace(write_all);
  for (const std::string& film : films) {
    const inspect::FilmReport report = inspect::inspect_film(film);
    problems = problems || inspect::has_problems(report);
    if (document) {
      document->add(report);
    } else {
      // Compares addresses, not names, so a film named twice in a row still gets its blank line.
      // The write stands left of && so that it is tried even after an earlier one failed.
      if (&film != &films.front()) written = write_all("\n") && written;
      written = write_all(inspect::text_report(report)) && written;
    }
  }
  // The results of the single add calls are not looked at; finish and write_error tell whether the
  // document got out.
  if (document) written = document->finish();
  // Standard output is buffered, so a full disk may show only at this flush.
  if (std::fflush(stdout) != 0 && write_error == 0) write_error = errno;
  if (!written || write_error != 0) {
    std::fprintf(stderr, "%s: cannot write the report: %s\n", PROGRAM, std::strerror(write_error));
    return EXIT_PROBLEM;
  }
  // Reached only when the report was written in full; status 1 then means a film with a problem.
  return problems ? EXIT_PROBLEM : 0;
}
