#pragma once
#include "platform/host_only.h"
// The sound card's DSP at base 0x220: reset, identification, version, time
// constant, 8-bit and ADPCM single-cycle DMA output, silence, DMA input,
// halt and continue, speaker on and off, forced interrupt. Samples leave
// the DAC at 1000000 / (256 - time constant) a second, each stamped with
// its machine time; the end of a transfer raises the card's line.
#include <cstddef>
#include <cstdint>

#include "platform/machine/clock.h"

constexpr uint16_t DSP_BASE_PORT = 0x220;
constexpr uint16_t DSP_RESET_PORT = DSP_BASE_PORT + 0x6;
constexpr uint16_t DSP_READ_DATA_PORT = DSP_BASE_PORT + 0xA;
constexpr uint16_t DSP_WRITE_PORT = DSP_BASE_PORT + 0xC;  // status (read), command/data (write)
constexpr uint16_t DSP_READ_STATUS_PORT = DSP_BASE_PORT + 0xE;
// Bit 7 of both status ports: write busy, or data to read.
constexpr uint8_t DSP_STATUS_BIT = 0x80;
constexpr uint8_t DSP_RESET_ANSWER = 0xAA;

// After reset is released the answer comes this much later.
constexpr Nanos DSP_RESET_ANSWER_NS = 100 * NS_PER_US;
// Write status reads busy this long after each byte written to it, and
// this long from each sample the DSP takes or gives while a transfer runs.
constexpr Nanos DSP_WRITE_BUSY_NS = 10 * NS_PER_US;
constexpr Nanos DSP_SAMPLE_BUSY_NS = 3 * NS_PER_US;

// The card as the machine's configuration has it: absent (its ports read
// 0xFF) or at the base with its line, version and recording input.
void dsp_reset_device();

// What the DAC does, in time order: every sample it puts out (`sample`
// true), and the moments the DSP speaker switches with the value it holds
// (`sample` false). `heard` is the speaker's state at that moment;
// `period` the time between the samples of the transfer that made it (0
// for a sample written to the DAC directly, and for a switch).
struct DspSample {
  Nanos time;
  uint8_t value;
  bool heard;
  bool sample;
  Nanos period = 0;
};
using DspSink = void (*)(void* context, const DspSample* samples, size_t count);
void dsp_set_sink(DspSink sink, void* context);
// Delivers the samples due up to now (the mixer calls it before taking
// samples; every port access does it first).
void dsp_bring_up_to_date();
