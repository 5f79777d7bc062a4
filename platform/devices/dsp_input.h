#pragma once
#include "platform/host_only.h"
// What the DSP's recording input hears: the machine's input sound, read at
// any moment between its samples, as the unsigned 8-bit sample the DSP
// takes.
#include <cstdint>

#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

// The sound `since` nanoseconds after it started, interpolated between its
// samples; 0x80 (silence) without a sound or after its end.
uint8_t dsp_input_sample(const MicSound* sound, Nanos since);
