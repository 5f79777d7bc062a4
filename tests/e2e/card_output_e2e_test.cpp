// The card's analog output as a listener hears it, recorded headless with
// --audio-out, with its output stage and without: the card's start-up loses
// its click, an 8 kHz clip its images above half its rate, and --dsp-out is
// the same either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/sound_analysis.h"

namespace {

constexpr uint32_t RATE = 48000;
constexpr uint8_t RATE_8000 = 131;
constexpr double CLIP_RATE = 8000;
constexpr double TONE_HZ = 1000;
constexpr uint32_t CLIP_SAMPLES = 8000;
// The film waits this long before its clip: the start-up sounds alone.
constexpr uint16_t WAIT_UNITS = 60;
constexpr size_t SPECTRUM_SAMPLES = 16384;
constexpr size_t STARTUP_SPECTRUM = 16384;
// The clip's DAC swing of 100 either side of the middle, as recorded.
constexpr int TONE_LEVEL = 100 * 32767 / 2 / 128;

zmw::Bytes sine_clip() {
  zmw::Bytes data(CLIP_SAMPLES);
  for (uint32_t i = 0; i < CLIP_SAMPLES; ++i)
    data[i] =
        static_cast<uint8_t>(std::lround(128 + 100 * std::sin(2 * M_PI * TONE_HZ * i / CLIP_RATE)));
  return zmw::VoiceClipBuilder().voice(RATE_8000, 0, data).end().bytes();
}

struct Heard {
  std::vector<int16_t> samples;
  std::string dsp;
};

class CardOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
    write_file(dir_.path("run.txt"), "wait 3000\nquit\n");
    zmw::AnimationV3 a;
    a.pictures = {zmw::solid_picture(8, 8, 1)};
    a.frames = {0, CMD_WAIT, WAIT_UNITS, CMD_SOUND_ONCE, 0, CMD_WAIT_SOUND, CMD_END};
    zmw::Clip clip;
    clip.data = sine_clip();
    a.clips = {clip};
    write_file(dir_.path("FILM.ZM"), zmw::write_v3(a));
  }
  Heard record(const std::string& filter) {
    const std::string wav = "out-" + filter + ".wav", dsp = "out-" + filter + ".dsp";
    RunResult r =
        run_program(built_program("zmview"),
                    {"--display=none", "--clock=sim", "--audio-filter=" + filter,
                     "--audio-out=" + wav, "--dsp-out=" + dsp, "--script=run.txt", "FILM"},
                    dir_.path(""), {"XDG_CONFIG_HOME=" + dir_.path("cfg")});
    EXPECT_EQ(r.status, 0) << r.err;
    WavData data;
    EXPECT_TRUE(parse_wav(read_text(dir_.path(wav)), data));
    return {data.samples, read_text(dir_.path(dsp))};
  }
  // Where the clip's tone first rises past a third of its loudness.
  static size_t clip_start(const std::vector<int16_t>& s, size_t from) {
    for (size_t i = from; i < s.size(); ++i)
      if (std::abs(static_cast<int>(s[i])) > TONE_LEVEL / 3) return i;
    return s.size();
  }
  struct Measures {
    int startup_peak = 0;
    double startup_high_db = 0;  // power above half the clip's rate, in dB
    double tone_db = 0;
    double images_db = 0;  // power above half the clip's rate, against the tone's
  };
  static Measures measure(const std::vector<int16_t>& s, size_t startup, size_t clip) {
    Measures m;
    for (size_t i = 0; i < startup; ++i)
      m.startup_peak = std::max(m.startup_peak, std::abs(static_cast<int>(s[i])));
    auto db = [](double power) { return 10 * std::log10(power + 1e-12); };
    const auto start = power_spectrum(s, 0, STARTUP_SPECTRUM);
    m.startup_high_db = db(band_power(start, RATE, CLIP_RATE / 2, RATE / 2));
    const auto tone = power_spectrum(s, clip, SPECTRUM_SAMPLES);
    m.tone_db = db(band_power(tone, RATE, TONE_HZ - 100, TONE_HZ + 100));
    m.images_db = db(band_power(tone, RATE, CLIP_RATE / 2, RATE / 2)) - m.tone_db;
    return m;
  }
  TempFolder dir_;
};

TEST_F(CardOutput, StartUpLosesItsClickAndTheClipItsImages) {
  const Heard held = record("off");
  const Heard filtered = record("on");
  // Only what reaches the speakers changes.
  ASSERT_FALSE(held.dsp.empty());
  EXPECT_EQ(filtered.dsp, held.dsp);

  // The start-up's transient, then the clip once its own start has settled.
  const size_t startup = RATE * 6 / 10;
  const size_t first = clip_start(held.samples, startup) + RATE / 20;
  ASSERT_GT(held.samples.size(), first + SPECTRUM_SAMPLES);
  ASSERT_GT(filtered.samples.size(), first + SPECTRUM_SAMPLES);
  const Measures before = measure(held.samples, startup, first);
  const Measures after = measure(filtered.samples, startup, first);
  std::printf(
      "start-up: peak %d -> %d, above %g Hz %.1f -> %.1f dB; clip above %g Hz: %.1f -> %.1f dB\n",
      before.startup_peak, after.startup_peak, CLIP_RATE / 2, before.startup_high_db,
      after.startup_high_db, CLIP_RATE / 2, before.images_db, after.images_db);
  // The tone keeps its loudness; what lies above half the clip's rate goes.
  EXPECT_NEAR(after.tone_db, before.tone_db, 1.0);
  EXPECT_LT(after.images_db, before.images_db - 20);
  // The start-up's step keeps its height (the DAC's values are kept) but
  // loses its click: what lies above half the clip's rate.
  EXPECT_LT(after.startup_peak, before.startup_peak * 11 / 10);
  EXPECT_LT(after.startup_high_db, before.startup_high_db - 12);
}

}  // namespace
