// A film's clips as a listener hears them, recorded headless with
// --audio-out in simulated time: each tone starts when the frame list starts
// it, at the pitch its bytes and rate give, and lasts as long as its clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/sound_analysis.h"

namespace {

constexpr uint32_t RATE = 48000;
constexpr double TIMER_HZ = 1193182.0;  // the machine's timer input
// Clip 0: 2000 bytes at 8000 a second (divisor 149), a square wave of 16
// bytes; clip 1: 5550 bytes at 11111 a second (divisor 107), one of 10.
constexpr uint8_t RATE_8000 = 131;
constexpr uint8_t RATE_11111 = 166;
constexpr uint32_t LOW_BYTES = 2000, HIGH_BYTES = 5550;
constexpr double LOW_HZ = TIMER_HZ / 149 / 16;
constexpr double HIGH_HZ = TIMER_HZ / 107 / 10;
constexpr double LOW_SECONDS = LOW_BYTES * 149 / TIMER_HZ;

zmw::Clip clip(uint8_t time_constant, uint32_t bytes, uint32_t period) {
  zmw::Clip c;
  c.data = zmw::VoiceClipBuilder()
               .voice(time_constant, 0, zmw::square_wave(bytes, period))
               .end()
               .bytes();
  return c;
}

class SoundRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
    write_file(dir_.path("run.txt"), "wait 8000\nquit\n");
    make_folder(dir_.path("out"));
  }
  // Plays FILM.ZM with `frames` and the two clips; the recording's samples.
  std::vector<int16_t> record(const std::vector<uint16_t>& frames, const std::string& name) {
    zmw::AnimationV3 a;
    a.pictures = {zmw::solid_picture(8, 8, 1)};
    a.frames = frames;
    a.clips = {clip(RATE_8000, LOW_BYTES, 16), clip(RATE_11111, HIGH_BYTES, 10)};
    write_file(dir_.path("FILM.ZM"), zmw::write_v3(a));
    RunResult r = run_program(built_program("zmview"),
                              {"--display=none", "--clock=sim", "--machine=card=off",
                               "--audio-out=out/" + name, "--script=run.txt", "FILM"},
                              dir_.path(""), {"XDG_CONFIG_HOME=" + dir_.path("cfg")});
    EXPECT_EQ(r.status, 0) << r.err;
    WavData wav;
    EXPECT_TRUE(parse_wav(read_text(dir_.path("out/" + name)), wav));
    EXPECT_EQ(wav.rate_hz, RATE);
    return wav.samples;
  }
  static double seconds(double samples) { return samples / RATE; }
  TempFolder dir_;
};

// The rising edges of a one-bit tone: where the sound last passed upwards
// through 0 before it rose above a tenth of its peak, coming from below a
// tenth under 0 or from silence (a band-limited step rings a little on
// either side of its middle; the ringing is not an edge).
std::vector<double> rising_edges(const std::vector<int16_t>& s) {
  int peak = 0;
  for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  const int band = peak / 10;
  std::vector<double> edges;
  bool armed = true;
  double last_up = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] <= 0 && s[i] > 0)
      last_up = static_cast<double>(i - 1) +
                static_cast<double>(-s[i - 1]) / static_cast<double>(s[i] - s[i - 1]);
    if (s[i] < -band || s[i] == 0) armed = true;
    if (armed && s[i] > band) {
      edges.push_back(last_up);
      armed = false;
    }
  }
  return edges;
}

// The longest run of edges spaced one period of `hz` apart (to within a
// sample): where that tone sounds.
struct ToneRun {
  double first = 0, last = 0;
  size_t edges = 0;
};
ToneRun tone_run(const std::vector<double>& edges, double hz) {
  const double period = RATE / hz;
  ToneRun best, current;
  for (size_t i = 1; i < edges.size(); ++i) {
    if (std::fabs(edges[i] - edges[i - 1] - period) < 1.0) {
      if (current.edges == 0) current = ToneRun{edges[i - 1], edges[i - 1], 1};
      current.last = edges[i];
      ++current.edges;
      if (current.edges > best.edges) best = current;
    } else {
      current = ToneRun{};
    }
  }
  return best;
}

const std::vector<uint16_t> TWO_CLIPS = {0, CMD_SOUND_ONCE, 0,      CMD_WAIT_SOUND, CMD_SOUND_ONCE,
                                         1, CMD_WAIT_SOUND, CMD_END};

}  // namespace

TEST_F(SoundRun, EachClipIsHeardAtItsPitchForItsLengthWhenTheListStartsIt) {
  const std::vector<double> edges = rising_edges(record(TWO_CLIPS, "two.wav"));
  ToneRun low = tone_run(edges, LOW_HZ);
  const ToneRun high = tone_run(edges, HIGH_HZ);
  // The second clip's first edge comes one low period after the first
  // clip's last, so the low run may take it in too: it is the high one's.
  if (low.edges > 1 && low.last >= high.first) {
    --low.edges;
    low.last = *(std::lower_bound(edges.begin(), edges.end(), high.first) - 1);
  }
  // Every period of each clip is heard, and nothing else at those pitches.
  EXPECT_EQ(low.edges, LOW_BYTES / 16);
  EXPECT_EQ(high.edges, HIGH_BYTES / 10);
  ASSERT_GT(low.edges, 1u);
  ASSERT_GT(high.edges, 1u);
  EXPECT_NEAR(RATE * static_cast<double>(low.edges - 1) / (low.last - low.first), LOW_HZ, 0.05);
  EXPECT_NEAR(RATE * static_cast<double>(high.edges - 1) / (high.last - high.first), HIGH_HZ, 0.05);
  // The second clip starts as the wait for the first one ends: the first
  // one has played its whole length by then.
  EXPECT_NEAR(seconds(high.first - low.first), LOW_SECONDS, 0.001);
  // Before the first clip and after the second one nothing sounds.
  EXPECT_GT(low.first, 0.0);
  EXPECT_EQ(edges.front(), low.first);
  EXPECT_EQ(edges.back(), high.last);
}

TEST_F(SoundRun, AWaitBeforeTheSoundCommandDelaysTheToneByTheWait) {
  const ToneRun at_once = tone_run(rising_edges(record(TWO_CLIPS, "at_once.wav")), LOW_HZ);
  std::vector<uint16_t> later = {0, CMD_WAIT, 30};
  later.insert(later.end(), TWO_CLIPS.begin() + 1, TWO_CLIPS.end());
  const ToneRun waited = tone_run(rising_edges(record(later, "waited.wav")), LOW_HZ);
  ASSERT_GT(at_once.edges, 0u);
  ASSERT_GT(waited.edges, 0u);
  const double shift = seconds(waited.first - at_once.first);
  // 30 units of corrected_delay(10): whole milliseconds of 10 scaled by
  // 20 / e for the e hundredths the start-up calibration measured.
  bool matches = false;
  for (int e = 16; e <= 22; ++e)
    if (std::fabs(shift - 30 * std::trunc(10 * 20.0 / e) / 1000) < 0.001) matches = true;
  EXPECT_TRUE(matches) << shift << " s";
}
