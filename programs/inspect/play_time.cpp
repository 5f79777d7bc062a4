/*
 * Finds how long a film lasts by walking its frame list with a simulated clock. Walk::run takes
 * one step at a time: step handles pictures and passes commands on to command, and both advance
 * the same position, clock and work count. Now and then run saves the Course and compares later
 * ones with it, so a repeat proves the film endless. Speed commands change the global timing,
 * which playing_time saves before the walk and restores after it, so nothing else may use timing
 * meanwhile.
 */
#include "programs/inspect/play_time.h"

#include <limits>

#include "common/format/frame_commands.h"
#include "programs/inspect/frame_listing.h"
#include "viewer/playback/timing.h"

namespace inspect {

namespace {

constexpr int32_t NO_CLIP = -1;
constexpr uint64_t WAIT_UNIT_MS = 10;
// As the end of a clip this lies beyond any time the clock reaches, so the clip counts as playing
// until another replaces it.
constexpr uint64_t NEVER = std::numeric_limits<uint64_t>::max();

// Everything the walk's course depends on: the same state twice means the
// film goes round for ever. The clips change only the time, never the course.
struct Course {
  uint32_t index = 0;
  uint32_t loop_position = 0;
  uint16_t loop_count = 0;
  int32_t looping_clip = NO_CLIP;
  // Copied from the global timing after each step; without it, two states with different speeds
  // would look the same.
  uint8_t speed_index = DEFAULT_SPEED_INDEX;
  bool operator==(const Course&) const = default;
};

class Walk {
 public:
  // The walk keeps a pointer into the list and a reference to the clip times, so both must outlive
  // it. Bytes that do not fill a whole entry are ignored.
  Walk(const std::vector<uint8_t>& list, uint32_t picture_count,
       const std::vector<std::optional<uint64_t>>& clip_ms)
      : list_(list.data()),
        length_(static_cast<uint32_t>(list.size() / FRAME_ENTRY_BYTES)),
        pictures_(picture_count),
        clip_ms_(clip_ms) {}

  PlayingTime run() {
    if (length_ == 0) return result_;
    timing.speed_index = DEFAULT_SPEED_INDEX;
    change_speed(SPEED_TO_DEFAULT);
    Course tortoise = c_;
    // The saved state is replaced after 1, 2, 4 and more steps, so it ends up inside any cycle
    // with enough steps to go round it. With three picture entries it is saved after steps 1 and
    // 3, and step 6 matches it.
    uint64_t power = 1, lambda = 0;
    while (work_ < PLAY_TIME_WORK_LIMIT) {
      if (step()) return result_;
      c_.speed_index = timing.speed_index;
      if (c_ == tortoise) return finish(Ending::ENDLESS);
      if (++lambda == power) {
        tortoise = c_;
        power *= 2;
        lambda = 0;
      }
    }
    return finish(Ending::UNKNOWN);
  }

 private:
  PlayingTime finish(Ending ending) {
    result_.ending = ending;
    result_.milliseconds = now_;
    return result_;
  }

  bool clip_playing() const { return clip_end_ != NO_END && now_ < clip_end_; }

  void start_clip(int32_t n) {
    clip_end_ = NO_END;
    // A number with no clip behind it leaves silence, and the clip that played before is stopped
    // too.
    if (n < 0 || static_cast<size_t>(n) >= clip_ms_.size()) return;
    const std::optional<uint64_t>& ms = clip_ms_[static_cast<size_t>(n)];
    clip_end_ = ms ? now_ + *ms : NEVER;
  }

  void keep_alive() {
    if (c_.looping_clip != NO_CLIP && !clip_playing()) start_clip(c_.looping_clip);
  }

  // False when the clip that plays never ends.
  bool wait_sound() {
    if (!clip_playing()) return true;
    if (clip_end_ == NEVER) return false;
    now_ = clip_end_;
    return true;
  }

  void wait(uint16_t units) {
    // With a looping clip the wait goes unit by unit, because the clip is restarted only at these
    // points. A 25 ms clip started at 0 is found finished at 30, starts again there and ends at
    // 55. These units count as work, so long waits cannot outrun the limit.
    if (c_.looping_clip == NO_CLIP) {
      now_ += units * WAIT_UNIT_MS;
      return;
    }
    for (uint16_t n = 0; n < units; ++n) {
      keep_alive();
      now_ += WAIT_UNIT_MS;
    }
    work_ += units;
  }

  // True once the walk has its answer.
  bool step() {
    const uint16_t e = frame_entry(list_, c_.index);
    ++work_;
    if (e < FIRST_COMMAND) {
      keep_alive();
      // An entry that names a picture the film lacks takes no time.
      if (e < pictures_) now_ += timing.speed_value;
    } else if (command(e)) {
      return true;
    }
    // A list without an end command starts again at its first entry.
    c_.index = (c_.index + 1) % length_;
    return false;
  }

  bool command(uint16_t code) {
    const FrameCommand c = decode_command(list_, length_, c_.index);
    work_ += c.last - c_.index;
    // The position rests on the command's last entry, and step then moves past it.
    c_.index = c.last;
    if (!c.complete) return false;
    int speed_step = 0;
    if (speed_command_step(code, speed_step)) {
      change_speed(speed_step);
      return false;
    }
    switch (code) {
      case CMD_WAIT_KEY:
        result_.waits_for_key = true;
        break;
      case CMD_CHAIN: {
        std::string name;
        for (uint32_t k = 0; k < c.run_length; ++k)
          name += run_character(frame_entry(list_, c.run_start + k));
        const std::string kept = kept_run(name, MAX_CHAIN_RUN + 1);
        // A name that is not allowed ends the film here instead of chaining.
        if (!chain_name_allowed(kept.c_str(), c.run_length)) {
          finish(Ending::ENDS);
        } else {
          result_.chain_to = kept;
          finish(Ending::CHAINS);
        }
        return true;
      }
      case CMD_SOUND_LOOP:
        // As a signed number 0xFFFF is -1, the same as NO_CLIP, and so stops the loop. Naming the
        // clip that already loops does not restart it.
        if (static_cast<int16_t>(c.operands[0]) != c_.looping_clip) {
          c_.looping_clip = static_cast<int16_t>(c.operands[0]);
          start_clip(c_.looping_clip);
        }
        break;
      case CMD_SOUND_ONCE:
        start_clip(c.operands[0]);
        c_.looping_clip = NO_CLIP;
        break;
      case CMD_WAIT_SOUND:
        if (!wait_sound()) {
          finish(Ending::UNKNOWN);
          return true;
        }
        break;
      case CMD_END_AFTER_SOUND:
        finish(wait_sound() ? Ending::ENDS : Ending::UNKNOWN);
        return true;
      case CMD_END:
        finish(Ending::ENDS);
        return true;
      case CMD_WAIT:
        wait(c.operands[0]);
        break;
      case CMD_LOOP_END:
        // The count is of jumps back, so a count of 3 plays the body four times. There is one
        // position and one count, so a second loop start replaces the first.
        if (c_.loop_count != 0) {
          --c_.loop_count;
          c_.index = c_.loop_position;
        }
        break;
      case CMD_LOOP_START:
        c_.loop_position = c_.index;
        c_.loop_count = c.operands[0];
        break;
      default:  // drawing, placement, keys and speed take no time
        break;
    }
    return false;
  }

  static constexpr uint64_t NO_END = 0;

  const uint8_t* list_;
  uint32_t length_;
  uint32_t pictures_;
  const std::vector<std::optional<uint64_t>>& clip_ms_;
  Course c_;
  uint64_t now_ = 0;
  // Time at which the clip that plays ends; NO_END when none plays.
  uint64_t clip_end_ = NO_END;
  uint64_t work_ = 0;
  PlayingTime result_;
};

}  // namespace

PlayingTime playing_time(const std::vector<uint8_t>& list, uint32_t picture_count,
                         const std::vector<std::optional<uint64_t>>& clip_ms) {
  const uint8_t saved_index = timing.speed_index;
  const uint8_t saved_value = timing.speed_value;
  PlayingTime t = Walk(list, picture_count, clip_ms).run();
  timing.speed_index = saved_index;
  timing.speed_value = saved_value;
  return t;
}

}  // namespace inspect
