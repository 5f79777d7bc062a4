#include "programs/export/film_course.h"

#include <vector>

#include "common/format/animation_format.h"
#include "common/format/frame_commands.h"

namespace {

struct Walk {
  std::vector<uint16_t> list;
  uint16_t picture_count = 0;
};

// The player's own state that steers it: the next entry and the one repeat.
struct Place {
  uint32_t index = 0;
  uint32_t loop_position = 0;
  uint16_t loop_count = 0;
  friend bool operator==(const Place&, const Place&) = default;
};

enum class StepEnd { ON, ENDS, WAITS };

struct Step {
  Place next;
  StepEnd end = StepEnd::ON;
  uint64_t waits = 0;
  // A chain that ends the film: where its name's entries start, how many.
  uint32_t chain_from = 0, chain_length = 0;
};

bool parse(const std::string& film, Walk& w) {
  const auto* p = reinterpret_cast<const uint8_t*>(film.data());
  if (film.size() < ANIMATION_HEADER_SIZE || p[HDR_VERSION] != ZM_VERSION_3) return false;
  w.picture_count = read_le16(p + HDR_PICTURE_COUNT);
  uint16_t length = read_le16(p + HDR_FRAME_LIST_LENGTH);
  if (length == 0 || length > ZM_MAX_FRAME_LIST_LENGTH) return false;
  size_t at = ANIMATION_HEADER_SIZE;
  for (uint16_t i = 0; i < w.picture_count; ++i) {
    if (at + PICTURE_RECORD_SIZE > film.size()) return false;
    auto width = static_cast<int16_t>(read_le16(p + at));
    auto height = static_cast<int16_t>(read_le16(p + at + 2));
    if (width < 0 || height < 0) return false;
    at += PICTURE_RECORD_SIZE + static_cast<size_t>(width) * static_cast<size_t>(height);
  }
  if (at + size_t{2} * length > film.size()) return false;
  w.list.resize(length);
  for (uint16_t i = 0; i < length; ++i) w.list[i] = read_le16(p + at + 2 * i);
  return true;
}

// One pass of the player's loop from `at`, as it goes when no key comes.
Step step(const Walk& w, Place at) {
  const auto length = static_cast<uint32_t>(w.list.size());
  Step s;
  Place& p = s.next;
  p = at;
  uint16_t e = w.list[p.index];
  auto take = [&](uint32_t n) {
    if (p.index + n >= length) {
      p.index = length - 1;
      return false;
    }
    p.index += n;
    return true;
  };
  auto take_run = [&](uint32_t& run) {
    uint32_t end = p.index + 1;
    while (end < length && w.list[end] != 0) ++end;
    if (end >= length) {
      p.index = length - 1;
      return false;
    }
    run = end - p.index - 1;
    p.index = end;
    return true;
  };
  if (!is_command(e)) {
    if (e < w.picture_count) s.waits = 1;
  } else {
    uint32_t run = 0;
    switch (e) {
      case CMD_WAIT_KEY:
        s.end = StepEnd::WAITS;
        break;
      case CMD_CHAIN: {
        // A chain with a name, or one the player refuses, ends the film.
        uint32_t from = p.index + 1;
        if (take_run(run)) {
          s.end = StepEnd::ENDS;
          s.chain_from = from;
          s.chain_length = run;
        }
        break;
      }
      case CMD_TEXT:
        take_run(run);
        break;
      case CMD_END:
      case CMD_END_AFTER_SOUND:
        s.end = StepEnd::ENDS;
        break;
      case CMD_WAIT: {
        uint32_t operand_at = p.index + 1;
        if (take(1)) s.waits = w.list[operand_at];
        break;
      }
      case CMD_LOOP_END:
        if (p.loop_count != 0) {
          --p.loop_count;
          p.index = p.loop_position;
        }
        break;
      case CMD_LOOP_START: {
        uint32_t operand_at = p.index + 1;
        if (take(1)) {
          p.loop_position = p.index;
          p.loop_count = w.list[operand_at];
        }
        break;
      }
      default: {
        int operands = command_operand_count(e);
        if (operands > 0) take(static_cast<uint32_t>(operands));
        break;
      }
    }
  }
  p.index = (p.index + 1) % length;
  return s;
}

}  // namespace

FilmCourse film_course(const std::string& film, uint64_t max_steps) {
  Walk w;
  FilmCourse course;
  if (!parse(film, w)) return course;
  uint64_t steps = 0;
  // Brent's cycle finding: the length of the repeat first, then where the
  // walk enters it; any end on the way settles it at once.
  auto advance = [&](Place& p, StepEnd& end) {
    Step s = step(w, p);
    ++steps;
    end = s.end;
    p = s.next;
    for (uint32_t i = 0; i < s.chain_length; ++i)
      course.chain_to += run_character(w.list[s.chain_from + i]);
  };
  StepEnd end = StepEnd::ON;
  Place tortoise{}, hare{};
  uint64_t power = 1, cycle = 1;
  advance(hare, end);
  while (end == StepEnd::ON && !(tortoise == hare)) {
    if (steps > max_steps) return course;
    if (power == cycle) {
      tortoise = hare;
      power *= 2;
      cycle = 0;
    }
    advance(hare, end);
    ++cycle;
  }
  if (end != StepEnd::ON) {
    course.ending = end == StepEnd::ENDS ? FilmEnding::ENDS : FilmEnding::WAITS;
    return course;
  }
  // Where the repeat starts: the walk and one a cycle ahead meet there.
  Place first{}, ahead{};
  for (uint64_t i = 0; i < cycle; ++i) ahead = step(w, ahead).next;
  uint64_t lead_in = 0;
  while (!(first == ahead)) {
    first = step(w, first).next;
    ahead = step(w, ahead).next;
    ++lead_in;
  }
  Place p{};
  for (uint64_t i = 0; i < lead_in + cycle; ++i) {
    Step s = step(w, p);
    course.waits_to_pass_end += s.waits;
    p = s.next;
  }
  course.ending = FilmEnding::LOOPS;
  return course;
}
