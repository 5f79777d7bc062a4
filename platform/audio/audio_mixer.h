#pragma once
#include "platform/host_only.h"
// Turns the machine's sound sources into 48 kHz 16-bit PCM by machine time.
//
// Every source is a level that changes at stamped moments: the speaker's
// edges, or the samples of a PCM source at its own rate, each held until the
// next as a converter holds it. Each change is drawn as a band-limited step,
// so no tone aliases whatever its pitch, and a high-pass takes the DC out:
// a level that stays put fades to silence.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/audio/analog_stage.h"
#include "platform/machine/clock.h"

constexpr uint32_t MIXER_RATE_HZ = 48000;
// The high-pass's corner: below anything a source means to be heard.
constexpr double MIXER_HIGH_PASS_HZ = 20.0;

class AudioMixer {
 public:
  using SourceId = int;

  // A source starts at level 0; `gain` is the output, as a fraction of full
  // scale, of a step of one level unit.
  SourceId add_source(float gain);
  // The source moves to `level` at `when`. Changes come in time order per
  // source and never before the last render's `until` (one that does is
  // drawn at the earliest moment still open).
  void set_level(SourceId source, Nanos when, float level);
  // The source is heard through an analog output stage of its own (a
  // low-pass that set_low_pass moves, and its own DC-blocking high-pass at
  // `high_pass_hz`) in place of the mix's high-pass.
  void use_analog_stage(SourceId source, double high_pass_hz);
  // From `when` on, the source's analog low-pass has its corner at
  // `corner_hz` (none at 0). Changes come in time order, as levels do.
  void set_low_pass(SourceId source, Nanos when, double corner_hz);
  // PCM at its own rate: sample k at start + k / rate_hz.
  void play_samples(SourceId source, Nanos start, uint32_t rate_hz, const float* levels,
                    size_t count);
  // Appends every output sample whose moment lies before `until`; every
  // source must have made its changes up to `until` by then.
  void render(Nanos until, std::vector<int16_t>& out);
  // Output samples rendered so far (sample n lies at n / MIXER_RATE_HZ).
  uint64_t samples_rendered() const { return next_sample_; }

 private:
  // A source with an analog stage: its level changes kept apart from the
  // mix's, and the corners still to come, by output sample.
  struct Staged {
    explicit Staged(double high_pass_hz);
    AnalogStage stage;
    std::vector<float> deltas;
    double level = 0.0;
    std::vector<std::pair<uint64_t, double>> corners;
  };
  struct Source {
    float gain;
    float level;
    std::unique_ptr<Staged> staged;
  };
  void add_step(Nanos when, float height, std::vector<float>& deltas);
  // The first output sample a change at `when` can still reach.
  uint64_t open_sample(Nanos when) const;

  std::vector<Source> sources_;
  // Level changes not yet output; [0] belongs to sample next_sample_.
  std::vector<float> deltas_;
  uint64_t next_sample_ = 0;
  double high_passed_ = 0.0;
};
