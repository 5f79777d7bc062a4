#pragma once
// A fresh machine in simulated time with the sound state reset, clips put
// into the heap as the loader stores them, a record of what the program
// writes to the speaker port, and a record of the calls that reach the
// clock handler the speaker replaces.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/far_ptr.h"
#include "tests/support/test_machine.h"
#include "tools/zmwriter/zm_writer.h"
#include "viewer/sound/voice_blocks.h"

struct PortWrite {
  Nanos time;
  uint8_t value;
};

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The clip bytes in a heap block of their own, as the loader leaves them.
  static VoiceClip store_clip(const zmw::Bytes& bytes);
  // A clip of one BLOCK_VOICE holding `data`, then a BLOCK_END.
  static VoiceClip sound_clip(uint8_t time_constant, uint8_t pack, const zmw::Bytes& data);

  // Port 0x61 answers from a register of the test and records every write,
  // in place of the speaker device. Reads see `spy_port_value`.
  static void spy_on_speaker_port(uint8_t initial = 0);
  static const std::vector<PortWrite>& speaker_port_writes();

  // Puts a counting stage in front of the clock handler in vector 08h,
  // before the speaker takes it over: every call that the speaker passes on
  // is stamped with its machine time, and the BIOS clock still runs.
  static void count_clock_calls();
  static const std::vector<Nanos>& clock_calls();

  // Waits in machine time until the speaker has finished its clip (or
  // `limit` is reached); answers the moment it noticed.
  static Nanos run_until_clip_ends(Nanos limit = 120 * NS_PER_S);

  std::unique_ptr<TestMachine> machine;
};

// Timer input clocks a second, as the machine's timer counts them.
constexpr double TIMER_INPUT_HZ = 1193182.0;
// The machine time of `ticks` timer periods of `divisor` clocks.
constexpr double ticks_ns(double ticks, double divisor) {
  return ticks * divisor * 1e9 / TIMER_INPUT_HZ;
}
