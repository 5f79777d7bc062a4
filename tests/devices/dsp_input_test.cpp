/*
 * Checks which unsigned 8-bit level a recorded sound gives at a moment after its start: a table
 * pairs sounds and elapsed times with expected bytes, and 0x80 stands for silence.
 */
#include "platform/devices/dsp_input.h"

#include <gtest/gtest.h>

TEST(DspInput, SamplesBetweenTheSoundsOwnAreInterpolated) {
  MicSound ramp;
  // At 1000 frames a second an entry lasts 1 ms, so 500 us falls midway between -32768 and 0:
  // -16384, which is level 0x40.
  ramp.rate_hz = 1000;
  ramp.frame_sums = {-32768, 0, 32767};
  MicSound loud_instant;
  loud_instant.rate_hz = 192000;
  // An hour at 192000 Hz is frame 691,200,000, far past this sound's single frame.
  loud_instant.frame_sums = {32767};
  // Two channels of -128 and -129: their mix is 127.498 levels, not the 128
  // that a mix rounded first would make.
  MicSound stereo;
  stereo.rate_hz = 8000;
  stereo.channels = 2;
  stereo.frame_sums = {-257};
  struct Case {
    const char* what;
    const MicSound* sound;
    Nanos since;
    uint8_t expected;
  } cases[] = {
      {"the first sample", &ramp, 0, 0x00},
      {"half-way up to the middle", &ramp, 500 * NS_PER_US, 0x40},
      {"the second sample", &ramp, NS_PER_MS, 0x80},
      {"half-way up to the top", &ramp, 1500 * NS_PER_US, 0xC0},
      {"the last sample", &ramp, 2 * NS_PER_MS, 0xFF},
      {"the last sample held to its end", &ramp, 2900 * NS_PER_US, 0xFF},
      {"after the end: silence", &ramp, 3 * NS_PER_MS, 0x80},
      {"an hour on, at the highest rate, is still after the end", &loud_instant, 3600 * NS_PER_S,
       0x80},
      {"no sound: silence", nullptr, 0, 0x80},
      {"a mix of channels is rounded once", &stereo, 0, 0x7F},
  };
  for (const Case& c : cases) EXPECT_EQ(dsp_input_sample(c.sound, c.since), c.expected) << c.what;
}
