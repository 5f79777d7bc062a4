#pragma once
// The films of an export, placed in its folder as the viewer will meet
// them: the user's film as FILM.ZM, and each film it chains to under the
// name the chain gives, found beside the user's film whatever the case of
// its host name. Each copy is converted when old and loses its title when
// titles are skipped.
#include <cstdint>
#include <string>

#include "programs/export/film_course.h"
#include "programs/export/film_folder.h"

// Copies, converts and checks one film. The viewer's load status, or
// FILM_NOT_PREPARED when the folder could not take it.
constexpr uint8_t FILM_NOT_PREPARED = 0xFF;
uint8_t prepare_film(FilmFolder& folder, const std::string& host_path, const std::string& name,
                     bool title);

struct FilmChain {
  FilmCourse last;       // the course of the last film the chain reaches
  int films = 1;         // how many are played, the first included
  bool endless = false;  // the chain comes back to a film it has played
};

// Follows the chain from the first film (whose course is `first`), as far
// as the viewer goes: it stops at a film that is missing or cannot be
// loaded, and goes round for ever when a film chains back to one before.
FilmChain follow_chain(FilmFolder& folder, const std::string& first_host_path,
                       const FilmCourse& first, bool title);
