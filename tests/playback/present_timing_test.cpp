// What reaches the screen, and when: a film whose pictures come every
// 100 ms of machine time, played with the host side's once-a-frame pump
// and the window's own test of whether there is something new to show.
// Every picture must be shown as the next frame of the virtual VGA starts
// to be scanned out after it is drawn (never a frame later), and once.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/format/animation_format.h"
#include "platform/devices/vga.h"
#include "platform/host/frame_pump.h"
#include "platform/host/picture_watch.h"
#include "tests/playback/playback_fixture.h"
#include "viewer/playback/player.h"

namespace {

// The longest a frame lasts: 1/70 s, rounded up to the nanosecond.
constexpr Nanos FRAME_NS = (NS_PER_S + 69) / 70;

class PresentTiming : public PlaybackTest {
 protected:
  // A backend that shows nothing but notes when it would present.
  static void pump(void* self) {
    auto* test = static_cast<PresentTiming*>(self);
    if (test->picture_watch.take_new_picture()) test->presents.push_back(clock_now());
  }
  PictureWatch picture_watch;
  std::vector<Nanos> presents;
};

TEST_F(PresentTiming, EveryPictureIsShownAtTheNextScanOutAndOnce) {
  constexpr int PICTURES = 120;  // 12 s: every phase of the 100 ms against the 70 Hz
  std::vector<uint16_t> frames;
  for (int i = 0; i < PICTURES; ++i) frames.push_back(static_cast<uint16_t>(i % 2));
  frames.push_back(CMD_END);
  install(numbered_pictures(2, frames));
  frame_pump_start(pump, this);
  ASSERT_EQ(play_animation(), PLAY_ENDED);
  // The film ends as its last picture is drawn; the screen keeps going.
  clock_wait_until(clock_now() + 2 * FRAME_NS);
  frame_pump_stop();

  std::vector<Nanos> drawn = draw_times();
  ASSERT_EQ(drawn.size(), size_t{PICTURES});
  for (size_t i = 0; i < drawn.size(); ++i) {
    Nanos d = drawn[i];
    auto shown = std::lower_bound(presents.begin(), presents.end(), d);
    ASSERT_NE(shown, presents.end()) << "picture " << i << " never shown";
    // Shown as the next scan-out starts: that of the frame it was drawn
    // in when drawn in the retrace, else the next frame's.
    uint64_t k = vga_frame_index(d);
    Nanos scan_out = vga_scan_out_start(vga_frame_start(k));
    if (scan_out < d) scan_out = vga_scan_out_start(vga_frame_start(k + 1));
    EXPECT_EQ(*shown, scan_out) << "picture " << i;
    EXPECT_LE(*shown - d, FRAME_NS) << "picture " << i;
    // Once: nothing more is shown until the next picture is drawn.
    Nanos next = i + 1 < drawn.size() ? drawn[i + 1] : clock_now();
    EXPECT_EQ(std::count_if(presents.begin(), presents.end(),
                            [&](Nanos p) { return p > d && p <= next; }),
              1)
        << "picture " << i;
  }
}

TEST_F(PresentTiming, ThePumpKeepsToTheScanOutStartsForAnHour) {
  frame_pump_start(pump, this);
  std::vector<Nanos> pumps;
  picture_watch.forget();
  // Each pump sees a change, so each one is noted.
  for (int i = 0; i < 70 * 3600 / 500; ++i) {
    clock_wait_until(clock_now() + 500 * FRAME_NS);
    vga_mark_changed();
  }
  frame_pump_stop();
  ASSERT_FALSE(presents.empty());
  for (Nanos p : presents) {
    ASSERT_EQ(p, vga_scan_out_start(vga_frame_start(vga_frame_index(p)))) << p;
  }
}

}  // namespace
