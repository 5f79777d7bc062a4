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

AudioMixer::Staged::Staged(double high_pass_hz) : stage(MIXER_RATE_HZ, high_pass_hz) {}

AudioMixer::SourceId AudioMixer::add_source(float gain) {
  sources_.push_back(Source{gain, 0.0f, nullptr});
  return static_cast<SourceId>(sources_.size() - 1);
}

void AudioMixer::use_analog_stage(SourceId source, double high_pass_hz) {
  if (source < 0 || static_cast<size_t>(source) >= sources_.size()) return;
  sources_[static_cast<size_t>(source)].staged = std::make_unique<Staged>(high_pass_hz);
}

void AudioMixer::set_low_pass(SourceId source, Nanos when, double corner_hz) {
  if (source < 0 || static_cast<size_t>(source) >= sources_.size()) return;
  Staged* staged = sources_[static_cast<size_t>(source)].staged.get();
  if (staged == nullptr) return;
  // The sound of `when` reaches the output an impulse's delay later.
  staged->corners.emplace_back(open_sample(when) + BLEP_DELAY_SAMPLES, corner_hz);
}

void AudioMixer::set_level(SourceId source, Nanos when, float level) {
  if (source < 0 || static_cast<size_t>(source) >= sources_.size()) return;
  Source& s = sources_[static_cast<size_t>(source)];
  if (level == s.level) return;
  add_step(when, (level - s.level) * s.gain, s.staged ? s.staged->deltas : deltas_);
  s.level = level;
}

uint64_t AudioMixer::open_sample(Nanos when) const {
  return std::max(samples_before(when), next_sample_);
}

void AudioMixer::play_samples(SourceId source, Nanos start, uint32_t rate_hz, const float* levels,
                              size_t count) {
  if (rate_hz == 0) return;
  for (size_t k = 0; k < count; ++k) {
    Nanos offset = k / rate_hz * NS_PER_S + k % rate_hz * NS_PER_S / rate_hz;
    set_level(source, start + offset, levels[k]);
  }
}

void AudioMixer::add_step(Nanos when, float height, std::vector<float>& deltas) {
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
  if (deltas.size() < first + BLEP_TAPS) deltas.resize(first + BLEP_TAPS, 0.0f);
  float* out = &deltas[first];
  for (int j = 0; j < BLEP_TAPS; ++j) out[j] += height * (row[j] + blend * (next_row[j] - row[j]));
}

namespace {
// Drops the first `count` entries (fewer when there are fewer).
void drop_front(std::vector<float>& v, size_t count) {
  v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(count, v.size())));
}
}  // namespace

void AudioMixer::render(Nanos until, std::vector<int16_t>& out) {
  uint64_t end = samples_before(until);
  if (end <= next_sample_) return;
  size_t count = static_cast<size_t>(end - next_sample_);
  for (size_t i = 0; i < count; ++i) {
    double step = i < deltas_.size() ? static_cast<double>(deltas_[i]) : 0.0;
    high_passed_ = step + HIGH_PASS_POLE * high_passed_;
    if (std::fabs(high_passed_) < SILENT) high_passed_ = 0.0;
    double sample = high_passed_;
    for (Source& s : sources_) {
      if (!s.staged) continue;
      Staged& st = *s.staged;
      const uint64_t n = next_sample_ + i;
      while (!st.corners.empty() && st.corners.front().first <= n) {
        st.stage.set_low_pass(st.corners.front().second);
        st.corners.erase(st.corners.begin());
      }
      st.level += i < st.deltas.size() ? static_cast<double>(st.deltas[i]) : 0.0;
      sample += st.stage.process(st.level);
    }
    double scaled = std::clamp(std::nearbyint(sample * FULL_SCALE), -FULL_SCALE - 1, FULL_SCALE);
    out.push_back(static_cast<int16_t>(scaled));
  }
  drop_front(deltas_, count);
  for (Source& s : sources_)
    if (s.staged) drop_front(s.staged->deltas, count);
  next_sample_ = end;
}
