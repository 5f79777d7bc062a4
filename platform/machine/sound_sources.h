#pragma once
#include "platform/host_only.h"
// The machine's sound sources. Each sound device registers itself when it is
// reset; audio out gives every registered source a channel of the mix, so a
// new device needs no word in audio out. A machine boot forgets them all.
#include <vector>

#include "platform/machine/clock.h"

// A change of what a source puts out: its level from `time` on, in the
// source's own units (0 at rest); `period` is the time between the samples
// of the DAC transfer that made it, 0 where there is none.
struct SoundChange {
  Nanos time;
  float level;
  Nanos period = 0;
};
using SoundSink = void (*)(void* context, const SoundChange& change);

// Where a source sends its changes, in time order: nowhere until audio out
// attaches it.
struct SoundChannel {
  SoundSink sink = nullptr;
  void* context = nullptr;
  void put(Nanos time, float level, Nanos period = 0) const {
    if (sink != nullptr) sink(context, SoundChange{time, level, period});
  }
};

// A source heard through an analog output stage of its own in place of the
// mix's DC block: a low-pass whose corner is `low_pass_share` of its DAC's
// rate, and a coupling capacitor's high-pass at `high_pass_hz`.
struct SoundAnalogStage {
  double low_pass_share = 0.0;
  double high_pass_hz = 0.0;  // 0: the source has no analog stage
};

struct SoundSource {
  const char* name = "";
  // The output, as a fraction of full scale, of a step of one level unit.
  float gain = 0.0f;
  // Sends what the source sounded up to now (before the mix is taken).
  void (*bring_up_to_date)() = nullptr;
  // From now on the source's changes go to `channel` (an empty one: nowhere).
  void (*attach)(SoundChannel channel) = nullptr;
  SoundAnalogStage analog;
};

// A device reset registers its source again in place of the old one.
void sound_source_register(const SoundSource& source);
void sound_sources_forget_all();
const std::vector<SoundSource>& sound_sources();
