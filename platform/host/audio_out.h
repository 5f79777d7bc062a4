#pragma once
#include "platform/host_only.h"
// What the machine sounds, as a person hears it: every sound source its
// devices registered, mixed by machine time into 48 kHz PCM for the host's
// audio device, a WAV file, or both, from switch-on to switch-off; and, on
// request, the card's DAC output raw, sample by sample.
//
// In real time the device's queue keeps the pace: short and bounded, filled
// from machine time; when it runs long the clock waits for it, when it runs
// short the clock catches up, so no sample is ever dropped.
#include <cstddef>
#include <cstdint>
#include <string>

// Handed each stretch of 48 kHz mono samples as it is made, in order from
// switch-on: for a program that records the sound its own way.
using AudioSampleSink = void (*)(void* context, const int16_t* samples, size_t count);

struct AudioOutOptions {
  bool device = false;
  std::string wav_path;  // empty: no file
  std::string dsp_path;  // every DSP sample, raw; empty: no file
  // Each file's size limit, in bytes after any header: 0 for 4 GB, as much
  // as a WAV file holds.
  uint64_t file_limit_bytes = 0;
  AudioSampleSink sink = nullptr;
  void* sink_context = nullptr;
  // A source with an analog output stage of its own (the card's: a low-pass
  // at its DAC's rate, a slow DC block) heard through it; off: its DAC's
  // levels held as they are.
  bool card_filter = true;
};

// Starts the sound of a freshly booted machine. False with a one-line
// `error` only when a file cannot be made; a device that does not
// open leaves a one-line `warning` and the run goes on without it.
bool audio_out_start(const AudioOutOptions& options, std::string& error, std::string& warning);
// How the device's queue fared since the start (for benchmarks).
struct AudioOutStats {
  uint64_t pumps = 0;
  // Pumps that found the device's queue empty: it had run dry.
  uint64_t underruns = 0;
  size_t longest_queue = 0;  // samples, just after a pump filled it
  size_t queued = 0;         // samples, now
  size_t queue_target = 0;   // samples: where the queue is kept now
};
AudioOutStats audio_out_stats();

// A recording that has just reached its size limit (an endless film in
// simulated time gets there in a minute): one line to say so, once; else "".
std::string audio_out_take_notice();

// Switching off: the sound up to the present written out and the files
// put in place, the device closed. False when a recording is not there
// whole: `error` says why, a line a reason, unless a notice has said so
// already.
bool audio_out_stop(std::string& error);
