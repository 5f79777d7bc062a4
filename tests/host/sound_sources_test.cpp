#include "platform/machine/sound_sources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/devices/speaker.h"
#include "platform/host/audio_out.h"
#include "platform/machine/delay.h"
#include "tests/support/test_machine.h"

namespace {
constexpr uint32_t RATE = 48000;
constexpr double FULL_SCALE = 32767.0;
constexpr uint16_t STEP_AT_MS = 10;

// A sound device of the test's own: it steps from rest to level 1 when told.
SoundChannel g_channel;
int g_brought_up_to_date = 0;
void attach_test_source(SoundChannel channel) { g_channel = channel; }
void bring_test_source_up_to_date() { ++g_brought_up_to_date; }

SoundSource test_source(float gain, SoundAnalogStage analog = {}) {
  return SoundSource{"test", gain, bring_test_source_up_to_date, attach_test_source, analog};
}

void keep(void* context, const int16_t* samples, size_t count) {
  auto* all = static_cast<std::vector<int16_t>*>(context);
  all->insert(all->end(), samples, samples + count);
}

// What the mix makes of the registered source stepping to 1 at STEP_AT_MS
// and held there for `held_ms`.
std::vector<int16_t> step_heard(const SoundSource& source, bool analog, uint16_t held_ms) {
  TestMachine m;
  sound_source_register(source);
  std::vector<int16_t> samples;
  AudioOutOptions options;
  options.sink = keep;
  options.sink_context = &samples;
  options.card_filter = analog;
  std::string error, warning;
  EXPECT_TRUE(audio_out_start(options, error, warning)) << error;
  delay(STEP_AT_MS);
  g_channel.put(clock_now(), 1.0f);
  delay(held_ms);
  EXPECT_TRUE(audio_out_stop(error)) << error;
  EXPECT_EQ(g_channel.sink, nullptr) << "stopping lets go of the source";
  return samples;
}

size_t sample_at_ms(uint32_t ms) { return ms * RATE / 1000; }

double peak_after_step(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (size_t i = sample_at_ms(STEP_AT_MS); i < sample_at_ms(STEP_AT_MS + 2); ++i)
    peak = std::max(peak, std::abs(static_cast<int>(samples.at(i))));
  return peak / FULL_SCALE;
}
}  // namespace

TEST(SoundSources, ARegisteredSourceIsMixedAtItsGainFromItsStep) {
  for (float gain : {0.25f, 0.5f}) {
    g_brought_up_to_date = 0;
    std::vector<int16_t> samples = step_heard(test_source(gain), true, 20);
    ASSERT_GE(samples.size(), sample_at_ms(STEP_AT_MS + 20)) << gain;
    // Silent until its step, brought up to date before each stretch is mixed.
    for (size_t i = 0; i + 64 < sample_at_ms(STEP_AT_MS); ++i) ASSERT_EQ(samples[i], 0) << i;
    EXPECT_GT(g_brought_up_to_date, 1) << gain;
    EXPECT_NEAR(peak_after_step(samples), gain, gain * 0.1f) << gain;
  }
}

TEST(SoundSources, EachSourceKeepsTheDcBlockItRegisteredWith) {
  // A held level fades through the mix's own DC block; a source with an
  // analog stage of its own fades through its far slower one, unless the
  // analog stages are off.
  constexpr SoundAnalogStage SLOW_COUPLING{0.45, 5.0};
  struct Case {
    SoundAnalogStage analog;
    bool stages_on;
    double left_after_50_ms;  // of the step's height
  };
  const double mix_block = std::exp(-2.0 * std::numbers::pi * MIXER_HIGH_PASS_HZ * 0.05);
  const double own_block = std::exp(-2.0 * std::numbers::pi * SLOW_COUPLING.high_pass_hz * 0.05);
  for (const Case& c : {Case{{}, true, mix_block}, Case{SLOW_COUPLING, true, own_block},
                        Case{SLOW_COUPLING, false, mix_block}}) {
    std::vector<int16_t> samples = step_heard(test_source(0.5f, c.analog), c.stages_on, 60);
    double left = samples.at(sample_at_ms(STEP_AT_MS + 50)) / FULL_SCALE / 0.5;
    EXPECT_NEAR(left, c.left_after_50_ms, 0.02) << c.analog.high_pass_hz << " " << c.stages_on;
  }
}

TEST(SoundSources, ADeviceResetRegistersItsSourceOnceAndABootForgetsTheRest) {
  size_t booted_with = 0;
  {
    TestMachine first;
    booted_with = sound_sources().size();
    EXPECT_GE(booted_with, 1u);
    speaker_device_reset();
    EXPECT_EQ(sound_sources().size(), booted_with);
    sound_source_register(test_source(0.5f));
    EXPECT_EQ(sound_sources().size(), booted_with + 1);
  }
  TestMachine again;
  EXPECT_EQ(sound_sources().size(), booted_with);
}
