#include "platform/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "platform/audio/band_limited_step.h"
#include "tests/support/sound_analysis.h"

namespace {
constexpr double LOUDNESS = 0.5;
constexpr float GAIN = static_cast<float>(LOUDNESS);
constexpr double FULL_SCALE = 32767.0;
// A 0/1 square wave at GAIN swings this far each side once the DC is gone.
constexpr double SQUARE_AMPLITUDE = LOUDNESS / 2.0 * FULL_SCALE;
// What the high-pass leaves of the start: skipped before measuring.
constexpr Nanos SETTLE = 200 * NS_PER_MS;

Nanos sample_time(double n) { return static_cast<Nanos>(n * NS_PER_S / MIXER_RATE_HZ); }

// A square wave of 0/1 levels with edges every `half_period` from `start`.
void square_wave(AudioMixer& m, AudioMixer::SourceId s, Nanos start, Nanos half_period,
                 Nanos until) {
  bool high = true;
  for (Nanos t = start; t < until; t += half_period) {
    m.set_level(s, t, high ? 1.0f : 0.0f);
    high = !high;
  }
}

std::vector<int16_t> render_all(AudioMixer& m, Nanos until) {
  std::vector<int16_t> out;
  m.render(until, out);
  return out;
}

// The same wave sampled once per output sample, as a mixer without
// band-limiting would: what the spectral checks must tell apart.
std::vector<int16_t> point_sampled_square(Nanos half_period, Nanos until) {
  std::vector<int16_t> out;
  double dc = 0.0;
  for (Nanos n = 0; sample_time(static_cast<double>(n)) < until; ++n) {
    bool high = (sample_time(static_cast<double>(n)) / half_period) % 2 == 0;
    double level = high ? LOUDNESS : 0.0;
    dc += (level - dc) * 0.001;
    out.push_back(static_cast<int16_t>(std::lround((level - dc) * FULL_SCALE)));
  }
  return out;
}
}  // namespace

TEST(AudioMixer, SquareWaveSoundsAtItsPitchAndLoudness) {
  for (double hz : {110.0, 440.0, 1000.0, 3001.0}) {
    AudioMixer m;
    auto s = m.add_source(GAIN);
    Nanos half = static_cast<Nanos>(NS_PER_S / (2 * hz));
    double true_hz = NS_PER_S / (2.0 * static_cast<double>(half));
    square_wave(m, s, 0, half, NS_PER_S);
    std::vector<int16_t> out = render_all(m, NS_PER_S);
    ASSERT_EQ(out.size(), MIXER_RATE_HZ);
    size_t first = MIXER_RATE_HZ / 5, count = MIXER_RATE_HZ * 3 / 4;
    EXPECT_NEAR(zero_crossing_hz(out, MIXER_RATE_HZ, first, count), true_hz, true_hz * 1e-4) << hz;
    // A square of amplitude A has a fundamental of 4A / pi.
    EXPECT_NEAR(tone_amplitude(out, MIXER_RATE_HZ, true_hz, first, count),
                4.0 / std::numbers::pi * SQUARE_AMPLITUDE, SQUARE_AMPLITUDE * 0.02)
        << hz;
  }
}

TEST(AudioMixer, HighToneKeepsBelowTwentyKilohertzWithoutAliases) {
  // About 7 kHz: its fifth and seventh harmonics (35 and 49 kHz) would fold
  // back to 12.9 and 1.1 kHz in a point-sampled mixer.
  constexpr Nanos HALF = 71239;
  constexpr double HZ = NS_PER_S / (2.0 * HALF);
  constexpr size_t COUNT = 32768;
  AudioMixer m;
  auto s = m.add_source(GAIN);
  Nanos until = SETTLE + sample_time(COUNT + 1);
  square_wave(m, s, 0, HALF, until);
  std::vector<int16_t> out = render_all(m, until);
  size_t first = MIXER_RATE_HZ / 5;

  auto measure = [&](const std::vector<int16_t>& samples, double& above_20k, double& aliases) {
    std::vector<double> spectrum = power_spectrum(samples, first, COUNT);
    double total = band_power(spectrum, MIXER_RATE_HZ, 0, MIXER_RATE_HZ);
    double fundamental = band_power(spectrum, MIXER_RATE_HZ, HZ - 30, HZ + 30);
    above_20k = band_power(spectrum, MIXER_RATE_HZ, 20000, MIXER_RATE_HZ) / total;
    // Everything heard that is not the tone itself (its next harmonic, at
    // 21 kHz, is out of hearing).
    aliases = (band_power(spectrum, MIXER_RATE_HZ, 30, 20000) - fundamental) / fundamental;
  };
  double above_20k = 0, aliases = 0;
  measure(out, above_20k, aliases);
  EXPECT_LT(above_20k, 1e-3);
  EXPECT_LT(10 * std::log10(aliases), -80.0);

  // The checks would catch a mixer that samples the level.
  measure(point_sampled_square(HALF, until), above_20k, aliases);
  EXPECT_GT(above_20k, 1e-2);
  EXPECT_GT(10 * std::log10(aliases), -30.0);
}

TEST(AudioMixer, LevelThatStaysPutFadesToSilence) {
  AudioMixer m;
  auto s = m.add_source(GAIN);
  m.set_level(s, 10 * NS_PER_MS, 1.0f);
  std::vector<int16_t> out = render_all(m, NS_PER_S);
  int peak = 0;
  for (int16_t v : out) peak = std::max(peak, std::abs(static_cast<int>(v)));
  // The step is heard once, at its height (and the band limit's ringing).
  EXPECT_GT(peak, LOUDNESS * FULL_SCALE * 0.95);
  EXPECT_LT(peak, LOUDNESS * FULL_SCALE * 1.1);
  // Then nothing: not a single sample off zero in the last half second.
  for (size_t i = MIXER_RATE_HZ / 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(AudioMixer, StepLandsAtItsExactTime) {
  // Half the step's height is crossed BLEP_DELAY_SAMPLES after the step,
  // at its fraction of a sample.
  for (double at : {1000.0, 1000.25, 1000.5, 1000.9}) {
    AudioMixer m;
    auto s = m.add_source(GAIN);
    m.set_level(s, sample_time(at), 1.0f);
    std::vector<int16_t> out = render_all(m, sample_time(1100));
    double half = LOUDNESS * FULL_SCALE / 2;
    size_t i = 1;
    while (i < out.size() && out[i] < half) ++i;
    ASSERT_LT(i, out.size());
    double crossing = static_cast<double>(i - 1) + (half - out[i - 1]) / (out[i] - out[i - 1]);
    EXPECT_NEAR(crossing, at + BLEP_DELAY_SAMPLES, 0.05) << at;
  }
  // Moved by whole samples, the output moves sample for sample.
  AudioMixer a, b;
  a.set_level(a.add_source(GAIN), 123457, 1.0f);
  b.set_level(b.add_source(GAIN), 123457 + sample_time(3), 1.0f);
  std::vector<int16_t> out_a = render_all(a, 10 * NS_PER_MS), out_b = render_all(b, 10 * NS_PER_MS);
  for (size_t i = 0; i + 3 < out_b.size(); ++i) ASSERT_EQ(out_b[i + 3], out_a[i]) << i;
}

TEST(AudioMixer, RenderingInPiecesGivesTheSameSamples) {
  // Irregular edges, some on sample boundaries and some one nanosecond
  // apart, rendered in one go and in pieces that end anywhere, on edges too.
  std::vector<Nanos> edges;
  uint32_t seed = 12345;
  Nanos t = 0;
  while (t < 300 * NS_PER_MS) {
    seed = seed * 1103515245u + 12345u;
    uint32_t kind = seed >> 28;
    t += kind == 0 ? 1 : kind == 1 ? sample_time(1) - t % sample_time(1) : (seed >> 8) % 400000 + 1;
    edges.push_back(t);
  }
  auto play = [&](const std::vector<Nanos>& stops) {
    AudioMixer m;
    auto s = m.add_source(GAIN);
    std::vector<int16_t> out;
    size_t next_stop = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
      while (next_stop < stops.size() && stops[next_stop] <= edges[i])
        m.render(stops[next_stop++], out);
      m.set_level(s, edges[i], i % 2 == 0 ? 1.0f : 0.0f);
    }
    m.render(t + NS_PER_MS, out);
    return out;
  };
  std::vector<int16_t> whole = play({});
  ASSERT_EQ(whole.size(), (t + NS_PER_MS) * MIXER_RATE_HZ / NS_PER_S + 1);
  std::vector<Nanos> every_sample, on_edges, uneven;
  for (Nanos at = 0; at < t; at += sample_time(1)) every_sample.push_back(at);
  for (size_t i = 0; i < edges.size(); i += 7) on_edges.push_back(edges[i]);
  for (Nanos at = 0; at < t; at += 777777) uneven.push_back(at);
  EXPECT_EQ(play(every_sample), whole);
  EXPECT_EQ(play(on_edges), whole);
  EXPECT_EQ(play(uneven), whole);
  EXPECT_EQ(play({}), whole);  // and again, the very same samples
}

TEST(AudioMixer, StepComingAfterItsMomentWasOutputIsHeardAtOnce) {
  AudioMixer m;
  auto s = m.add_source(GAIN);
  std::vector<int16_t> out;
  m.render(10 * NS_PER_MS, out);
  size_t open = out.size();
  m.set_level(s, 5 * NS_PER_MS, 1.0f);
  m.render(20 * NS_PER_MS, out);
  int peak_at = 0;
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] > out[static_cast<size_t>(peak_at)]) peak_at = static_cast<int>(i);
  EXPECT_GT(out[static_cast<size_t>(peak_at)], LOUDNESS * FULL_SCALE * 0.9);
  EXPECT_GE(static_cast<size_t>(peak_at), open);
  EXPECT_LE(static_cast<size_t>(peak_at), open + BLEP_TAPS);
}

TEST(AudioMixer, PcmSourceAtItsOwnRateMixesWithTheSpeaker) {
  constexpr uint32_t PCM_RATE = 11025;
  constexpr double PCM_HZ = 1000.0;
  std::vector<float> sine(PCM_RATE);
  for (size_t k = 0; k < sine.size(); ++k)
    sine[k] = static_cast<float>(
        std::sin(2 * std::numbers::pi * PCM_HZ * static_cast<double>(k) / PCM_RATE));
  constexpr Nanos HALF = NS_PER_S / 880;
  auto mix = [&](bool speaker, bool pcm) {
    AudioMixer m;
    auto spk = m.add_source(GAIN);
    auto card = m.add_source(GAIN);
    if (pcm) m.play_samples(card, 0, PCM_RATE, sine.data(), sine.size());
    if (speaker) square_wave(m, spk, 0, HALF, NS_PER_S);
    return render_all(m, NS_PER_S);
  };
  std::vector<int16_t> pcm = mix(false, true), speaker = mix(true, false), both = mix(true, true);
  size_t first = MIXER_RATE_HZ / 5, count = MIXER_RATE_HZ / 2;
  // A held sample loses sin(x)/x of its amplitude, x = pi f / rate.
  double x = std::numbers::pi * PCM_HZ / PCM_RATE;
  EXPECT_NEAR(tone_amplitude(pcm, MIXER_RATE_HZ, PCM_HZ, first, count),
              LOUDNESS * FULL_SCALE * std::sin(x) / x, LOUDNESS * FULL_SCALE * 0.01);
  ASSERT_EQ(both.size(), pcm.size());
  for (size_t i = 0; i < both.size(); ++i) ASSERT_NEAR(both[i], pcm[i] + speaker[i], 1) << i;
}

namespace {
// `seconds` of a sine of `hz` at a DAC rate of `rate`, each sample held.
void held_sine(AudioMixer& m, AudioMixer::SourceId s, double hz, uint32_t rate, double seconds) {
  std::vector<float> levels(static_cast<size_t>(rate * seconds));
  for (size_t k = 0; k < levels.size(); ++k)
    levels[k] = static_cast<float>(
        std::sin(2 * std::numbers::pi * hz * static_cast<double>(k) / static_cast<double>(rate)));
  m.play_samples(s, 0, rate, levels.data(), levels.size());
}

double db(double power) { return 10 * std::log10(power + 1e-12); }
}  // namespace

TEST(AudioMixer, AnalogStageTakesTheImagesAwayAtTheRateItIsGiven) {
  constexpr uint32_t DAC_RATE = 8000;
  constexpr double HZ = 1000;
  constexpr size_t COUNT = 16384;
  auto images_against_tone = [&](bool staged, double corner) {
    AudioMixer m;
    auto s = m.add_source(GAIN);
    if (staged) {
      m.use_analog_stage(s, 5.0);
      m.set_low_pass(s, 0, corner);
    }
    held_sine(m, s, HZ, DAC_RATE, 1.0);
    const std::vector<int16_t> out = render_all(m, NS_PER_S);
    const auto spectrum = power_spectrum(out, MIXER_RATE_HZ / 4, COUNT);
    const double tone = band_power(spectrum, MIXER_RATE_HZ, HZ - 50, HZ + 50);
    return std::pair{
        db(tone),
        db(band_power(spectrum, MIXER_RATE_HZ, DAC_RATE / 2.0, MIXER_RATE_HZ / 2.0)) - db(tone)};
  };
  const auto [tone_held, images_held] = images_against_tone(false, 0);
  const auto [tone_filtered, images_filtered] = images_against_tone(true, 0.45 * DAC_RATE);
  const auto [tone_unfiltered, images_unfiltered] = images_against_tone(true, 0);
  EXPECT_NEAR(tone_filtered, tone_held, 0.5);
  EXPECT_LT(images_filtered, images_held - 25);
  // Without a corner the stage passes the held samples as they are.
  EXPECT_NEAR(images_unfiltered, images_held, 0.5);
  EXPECT_NEAR(tone_unfiltered, tone_held, 0.5);
}

TEST(AudioMixer, AnalogStageCornerFollowsItsChanges) {
  // A 3 kHz tone passes a corner of 3.6 kHz and is taken down by one of
  // 1.2 kHz set half-way through.
  constexpr double HZ = 3000;
  AudioMixer m;
  auto s = m.add_source(GAIN);
  m.use_analog_stage(s, 5.0);
  m.set_low_pass(s, 0, 3600);
  held_sine(m, s, HZ, 48000, 1.0);
  m.set_low_pass(s, NS_PER_S / 2, 1200);
  const std::vector<int16_t> out = render_all(m, NS_PER_S);
  const double before = tone_amplitude(out, MIXER_RATE_HZ, HZ, MIXER_RATE_HZ / 4, 4800);
  const double after = tone_amplitude(out, MIXER_RATE_HZ, HZ, MIXER_RATE_HZ * 3 / 4, 4800);
  EXPECT_GT(before, LOUDNESS * FULL_SCALE * 0.8);
  EXPECT_LT(after, before / 25);
}

TEST(AudioMixer, AnalogStageLetsADcStepThroughAsASlowThumpAndLeavesTheOthersAlone) {
  AudioMixer staged_mix, plain_mix;
  auto card = staged_mix.add_source(GAIN);
  auto speaker = staged_mix.add_source(GAIN);
  auto plain_speaker = plain_mix.add_source(GAIN);
  staged_mix.use_analog_stage(card, 5.0);
  staged_mix.set_low_pass(card, 0, 0.45 * 6410);
  staged_mix.set_level(card, 10 * NS_PER_MS, -1.0f);
  square_wave(staged_mix, speaker, 0, NS_PER_S / 880, NS_PER_S);
  square_wave(plain_mix, plain_speaker, 0, NS_PER_S / 880, NS_PER_S);
  AudioMixer card_alone;
  auto alone = card_alone.add_source(GAIN);
  card_alone.use_analog_stage(alone, 5.0);
  card_alone.set_low_pass(alone, 0, 0.45 * 6410);
  card_alone.set_level(alone, 10 * NS_PER_MS, -1.0f);
  const std::vector<int16_t> step = render_all(card_alone, 2 * NS_PER_S);
  // It rises as fast as the low-pass lets it, to the step's height (and the
  // low-pass's overshoot), and fades out over tens of milliseconds.
  int peak = 0;
  for (int16_t v : step) peak = std::max(peak, -static_cast<int>(v));
  EXPECT_GT(peak, LOUDNESS * FULL_SCALE * 0.95);
  EXPECT_LT(peak, LOUDNESS * FULL_SCALE * 1.15);
  // 40 ms after the step more than a quarter of it is left.
  EXPECT_LT(step[MIXER_RATE_HZ * 50 / 1000], -LOUDNESS * FULL_SCALE / 4);
  for (size_t i = MIXER_RATE_HZ * 3 / 2; i < step.size(); ++i) ASSERT_EQ(step[i], 0) << i;
  // The speaker mixed beside it is what it is alone, the step added.
  const std::vector<int16_t> both = render_all(staged_mix, NS_PER_S);
  const std::vector<int16_t> speaker_alone = render_all(plain_mix, NS_PER_S);
  ASSERT_EQ(both.size(), speaker_alone.size());
  for (size_t i = 0; i < both.size(); ++i) ASSERT_NEAR(both[i], speaker_alone[i] + step[i], 1) << i;
}
