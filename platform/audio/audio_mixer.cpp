#include "platform/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/audio/band_limited_step.h"

namespace {
// Machine time to output position in whole units: one sample is
// UNITS_PER_SAMPLE units, one nanosecond UNITS_PER_NS.
constexpr uint64_t gcd(uint64_t a, uint64_t b) { return b == 0 ? a : gcd(b, a % b); }
constexpr uint64_t UNITS_PER_NS = MIXER_RATE_HZ / gcd(MIXER_RATE_HZ, NS_PER_S);
constexpr uint64_t UNITS_PER_SAMPLE = NS_PER_S / gcd(MIXER_RATE_HZ, NS_PER_S);

constexpr double FULL_SCALE = 32767.0;
// Below this the decaying output is zero (and never turns denormal).
constexpr double SILENT = 1e-30;

// One-pole DC blocker over the integrated steps: y[n] = step[n] + R y[n-1].
const double HIGH_PASS_POLE =
    std::exp(-2.0 * std::numbers::pi * MIXER_HIGH_PASS_HZ / MIXER_RATE_HZ);

// Output samples whose moment lies before `t`.
uint64_t samples_before(Nanos t) {
  return (t * UNITS_PER_NS + UNITS_PER_SAMPLE - 1) / UNITS_PER_SAMPLE;
}
}  // namespace

AudioMixer::SourceId AudioMixer::add_source(float gain) {
  sources_.push_back(Source{gain, 0.0f});
  return static_cast<SourceId>(sources_.size() - 1);
}

void AudioMixer::set_level(SourceId source, Nanos when, float level) {
  if (source < 0 || static_cast<size_t>(source) >= sources_.size()) return;
  Source& s = sources_[static_cast<size_t>(source)];
  if (level == s.level) return;
  add_step(when, (level - s.level) * s.gain);
  s.level = level;
}

void AudioMixer::play_samples(SourceId source, Nanos start, uint32_t rate_hz, const float* levels,
                              size_t count) {
  if (rate_hz == 0) return;
  for (size_t k = 0; k < count; ++k) {
    Nanos offset = k / rate_hz * NS_PER_S + k % rate_hz * NS_PER_S / rate_hz;
    set_level(source, start + offset, levels[k]);
  }
}

void AudioMixer::add_step(Nanos when, float height) {
  uint64_t units = when * UNITS_PER_NS;
  uint64_t sample = units / UNITS_PER_SAMPLE;
  uint64_t within = units % UNITS_PER_SAMPLE;
  // The step's impulse starts on the sample after it; samples already
  // output are past changing, so a late step lands on the first open one.
  if (sample + 1 < next_sample_) {
    sample = next_sample_ - 1;
    within = 0;
  }
  uint64_t fine = within * BLEP_PHASES;
  int phase = static_cast<int>(fine / UNITS_PER_SAMPLE);
  float blend = static_cast<float>(fine % UNITS_PER_SAMPLE) / static_cast<float>(UNITS_PER_SAMPLE);
  const float* row = blep_row(phase);
  const float* next_row = blep_row(phase + 1);

  size_t first = static_cast<size_t>(sample + 1 - next_sample_);
  if (deltas_.size() < first + BLEP_TAPS) deltas_.resize(first + BLEP_TAPS, 0.0f);
  float* out = &deltas_[first];
  for (int j = 0; j < BLEP_TAPS; ++j) out[j] += height * (row[j] + blend * (next_row[j] - row[j]));
}

void AudioMixer::render(Nanos until, std::vector<int16_t>& out) {
  uint64_t end = samples_before(until);
  if (end <= next_sample_) return;
  size_t count = static_cast<size_t>(end - next_sample_);
  for (size_t i = 0; i < count; ++i) {
    double step = i < deltas_.size() ? static_cast<double>(deltas_[i]) : 0.0;
    high_passed_ = step + HIGH_PASS_POLE * high_passed_;
    if (std::fabs(high_passed_) < SILENT) high_passed_ = 0.0;
    double scaled =
        std::clamp(std::nearbyint(high_passed_ * FULL_SCALE), -FULL_SCALE - 1, FULL_SCALE);
    out.push_back(static_cast<int16_t>(scaled));
  }
  deltas_.erase(deltas_.begin(),
                deltas_.begin() + static_cast<std::ptrdiff_t>(std::min(count, deltas_.size())));
  next_sample_ = end;
}
