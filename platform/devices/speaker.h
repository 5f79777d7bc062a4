#pragma once
#include "platform/host_only.h"
// PC speaker behind port 0x61: bit 0 gates timer channel 2, bit 1 is the
// speaker data; the level heard is data AND channel 2's output.
#include <cstdint>

#include "platform/machine/clock.h"
#include "platform/machine/port_numbers.h"

void speaker_device_reset();
uint8_t speaker_port_value();

// Level changes, stamped with machine time, for the audio mixer.
struct SpeakerEdge {
  Nanos time;
  bool level;
};
using SpeakerSink = void (*)(void* context, SpeakerEdge edge);
void speaker_set_sink(SpeakerSink sink, void* context);
// Delivers the edges of a running square wave up to now (the mixer calls it
// before taking samples; state changes call it themselves).
void speaker_bring_up_to_date();
// The level heard at the present moment.
bool speaker_level();
