#pragma once
// Where a film goes when nobody presses a key: read from its frame list the
// way the player walks it (commands, operands, repeats, the wrap at the
// end), without playing it. Says whether it ends by itself, and for one that
// loops, how many of the player's waits lie before the end of the first full
// pass of the part that repeats for ever, so that a run of the film can be
// stopped exactly there.
#include <cstdint>
#include <string>

enum class FilmEnding {
  ENDS,     // an end or chain command is reached
  LOOPS,    // the walk comes back to where it has been: it repeats for ever
  WAITS,    // it waits for a key that never comes
  UNKNOWN,  // the walk was too long to tell, or the file is not whole
};

struct FilmCourse {
  FilmEnding ending = FilmEnding::UNKNOWN;
  // LOOPS: the waits (each a picture's delay or a unit of a wait command)
  // up to the end of the first full pass; zero when the pass has none.
  uint64_t waits_to_pass_end = 0;
  // ENDS at a chain: the name it gives, as the player reads it.
  std::string chain_to;
};

// `film` is a whole version 3 file; `max_steps` bounds the walk.
FilmCourse film_course(const std::string& film, uint64_t max_steps = 20'000'000);
