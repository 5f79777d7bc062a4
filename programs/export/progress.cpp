/*
 * Redraws one line of standard error, at most once per half second of film time, and wipes it on
 * destruction if it was drawn.
 */
#include "programs/export/progress.h"

#include <unistd.h>

#include <cstdio>

namespace {
constexpr Nanos STEP = NS_PER_S / 2;
constexpr int BAR_WIDTH = 30;
}  // namespace

Progress::Progress(bool wanted, Nanos total)
    : on_(wanted && isatty(STDERR_FILENO) != 0), total_(total) {}

Progress::~Progress() {
  if (drawn_) std::fprintf(stderr, "\r\033[K");
}

void Progress::show(Nanos played) {
  if (!on_ || played < next_) return;
  next_ = played + STEP;
  double seconds = static_cast<double>(played) / NS_PER_S;
  if (total_ > 0) {
    // Time past the total is capped, so the bar cannot overfill; 15 s of 60 s gives 30 * 15 / 60,
    // cut to 7 marks.
    int filled = static_cast<int>(BAR_WIDTH * (played > total_ ? total_ : played) / total_);
    char bar[BAR_WIDTH + 1];
    for (int i = 0; i < BAR_WIDTH; ++i) bar[i] = i < filled ? '#' : '.';
    bar[BAR_WIDTH] = '\0';
    std::fprintf(stderr, "\r[%s] %6.1f of %.1f s", bar, seconds,
                 static_cast<double>(total_) / NS_PER_S);
  } else {
    std::fprintf(stderr, "\rplayed %6.1f s", seconds);
  }
  drawn_ = true;
}
