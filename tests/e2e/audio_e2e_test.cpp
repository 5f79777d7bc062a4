// What the viewer sounds, recorded headless with --audio-out in simulated
// time: the browser's error beep as a tone of its pitch and length, the
// same recording whatever the display, and a run without an audio device
// going on silent with one line on standard error.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/sound_analysis.h"

namespace {
constexpr uint32_t RATE = 48000;
// The error beep: 800 Hz on the timer's 1193180 Hz reckoning, played by
// the machine's 1193182 Hz timer.
constexpr double BEEP_HZ = 1193182.0 / (1193180 / 800);
constexpr uint32_t BEEP_NOMINAL_MS = 50;

class AudioRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
    // Named on the command line, a film that cannot be loaded is reported
    // with a beep once the browser is up.
    write_file(dir_.path("BROKEN.ZM"), "not a film at all");
    write_file(dir_.path("run.txt"), "wait 1000\nquit\n");
    // Recordings go beside the browsed folder: the browser's listing, and
    // with it the run's timing, stays the same from one run to the next.
    make_folder(dir_.path("out"));
  }
  RunResult run(const std::vector<std::string>& options,
                const std::vector<std::string>& env = {}) const {
    std::vector<std::string> args = options;
    // The speaker's beep alone: the card's start would click into the
    // silence around it (its DAC is left at the interrupt test's byte).
    args.push_back("--machine=card=off");
    args.push_back("--script=run.txt");
    args.push_back("BROKEN");
    std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + dir_.path("cfg"),
                                            "DISPLAY=", "WAYLAND_DISPLAY="};
    environment.insert(environment.end(), env.begin(), env.end());
    return run_program(built_program("zmview"), args, dir_.path(""), environment);
  }
  WavData recording(const std::string& name) const {
    WavData wav;
    EXPECT_TRUE(parse_wav(read_text(dir_.path("out/" + name)), wav)) << name;
    return wav;
  }
  TempFolder dir_;
};

bool one_line(const std::string& text) {
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}
}  // namespace

TEST_F(AudioRun, ErrorBeepIsAnEightHundredHertzToneOfItsLength) {
  RunResult r = run({"--display=none", "--audio-out=out/beep.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  WavData wav = recording("beep.wav");
  ASSERT_EQ(wav.rate_hz, RATE);
  // The whole run, silence included: the script's second and the start.
  EXPECT_GE(wav.samples.size(), RATE);
  EXPECT_LT(wav.samples.size(), RATE * 3 / 2);

  Span span = tone_span(wav.samples, RATE, BEEP_HZ, 3000);
  ASSERT_GT(span.end, span.begin);
  EXPECT_NEAR(zero_crossing_hz(wav.samples, RATE, span.begin + RATE / 100, RATE / 50), BEEP_HZ,
              0.5);
  // The beep lasts corrected_delay(50): 50 ms scaled by the calibration's
  // 20 / e for the e hundredths its 200 ms measured (16 to 22 on a clock
  // of 18.2 ticks a second, 20 on one of true hundredths).
  double length_ms = static_cast<double>(span.end - span.begin) * 1000.0 / RATE;
  bool matches = false;
  for (int e = 16; e <= 22; ++e) {
    double expected = std::trunc(BEEP_NOMINAL_MS * 20.0 / e);
    if (std::fabs(length_ms - expected) < 0.6) matches = true;
  }
  EXPECT_TRUE(matches) << length_ms << " ms";
  // Nothing else is heard: silence before the beep, and once its click
  // has faded, after it.
  for (size_t i = 0; i + RATE / 1000 < span.begin; ++i) ASSERT_EQ(wav.samples[i], 0) << i;
  for (size_t i = span.end + RATE / 5; i < wav.samples.size(); ++i)
    ASSERT_EQ(wav.samples[i], 0) << i;
}

TEST_F(AudioRun, RecordingRepeatsExactlyAndWorksWithEveryDisplay) {
  ASSERT_EQ(run({"--display=none", "--audio-out=out/one.wav"}).status, 0);
  ASSERT_EQ(run({"--display=none", "--audio-out=out/two.wav", "--audio=none"}).status, 0);
  std::string one = read_text(dir_.path("out/one.wav"));
  ASSERT_GT(one.size(), 44u);
  EXPECT_TRUE(read_text(dir_.path("out/two.wav")) == one);

  std::string missing;
  if (!have_window_tools(&missing)) GTEST_SKIP() << missing << " is not installed";
  TempFolder x_folder;
  XvfbDisplay display(x_folder);
  ASSERT_TRUE(display.start());
  RunResult r =
      run({"--display=window", "--clock=sim", "--audio=none", "--audio-out=out/shown.wav"},
          {display.variable(), "ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_EQ(r.status, 0) << r.err;
  // In a window the same run, to within the microseconds a display's own
  // calls take.
  WavData headless = recording("one.wav"), shown = recording("shown.wav");
  EXPECT_EQ(shown.samples.size(), headless.samples.size());
  Span a = tone_span(headless.samples, RATE, BEEP_HZ, 3000);
  Span b = tone_span(shown.samples, RATE, BEEP_HZ, 3000);
  EXPECT_NEAR(static_cast<double>(b.begin), static_cast<double>(a.begin), 2);
  EXPECT_NEAR(static_cast<double>(b.end), static_cast<double>(a.end), 2);
}

TEST_F(AudioRun, WithoutAnAudioDeviceTheRunGoesOnSilentSayingSoOnce) {
  RunResult r = run({"--display=none", "--audio=device", "--audio-out=out/beep.wav"},
                    {"SDL_AUDIODRIVER=no-such-driver"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(one_line(r.err)) << r.err;
  EXPECT_NE(r.err.find("zmview: no audio device"), std::string::npos) << r.err;
  // The recording is not the device: it has the beep all the same.
  WavData wav = recording("beep.wav");
  EXPECT_GT(tone_span(wav.samples, RATE, BEEP_HZ, 3000).end, 0u);
  // A run that asks for nothing says nothing.
  EXPECT_EQ(run({"--display=none", "--audio=none"}, {"SDL_AUDIODRIVER=no-such-driver"}).err, "");
}

TEST_F(AudioRun, RecordingThatCannotBeMadeIsRefusedBeforeAnythingRuns) {
  make_folder(dir_.path("taken.wav"));
  for (const std::string& target :
       {std::string("no/such/folder/x.wav"), std::string("taken.wav")}) {
    RunResult r = run({"--display=none", "--audio-out=" + target});
    EXPECT_EQ(r.status, 2) << target;
    EXPECT_TRUE(one_line(r.err)) << r.err;
    EXPECT_NE(r.err.find(target), std::string::npos) << r.err;
    // No settings written: the browser never ran.
    EXPECT_FALSE(file_exists(dir_.path("cfg"))) << target;
  }
}
