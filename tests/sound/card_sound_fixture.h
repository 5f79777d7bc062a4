#pragma once
// A fresh machine with the sound card (or none) for the card detection and
// the voice driver: block chains placed at chosen addresses, the DSP
// commands and DMA counts the program writes, and what the DAC puts out.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/devices/dsp.h"
#include "platform/machine/clock.h"
#include "platform/machine/far_ptr.h"
#include "tests/support/test_machine.h"
#include "tools/zmwriter/zm_writer.h"

// One DSP command as the program wrote it, with its argument bytes.
struct DspCommand {
  uint8_t command;
  uint16_t argument;  // the time constant, or a length low byte first
  Nanos at;
};

class CardSoundTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // A fresh machine; the records start empty.
  void boot(const TestCard& card = card_present());
  // VD_SET_IRQ and VD_INIT; answers VD_INIT's result. Then the status word
  // of the test is registered when the driver took it.
  uint16_t start_driver(uint8_t irq = CARD_IRQ_DEFAULT);
  uint16_t status() const;
  FarPtr status_word() const { return status_word_; }

  // The blocks of a built clip (its 26-byte header left out).
  static zmw::Bytes chain_of(const zmw::VoiceClipBuilder& builder);
  // Copies blocks to the linear address; answers the far pointer to them.
  static FarPtr place(const zmw::Bytes& blocks, uint32_t linear);
  // VD_OUTPUT with the chain allowed exactly its own bytes.
  uint16_t play(const zmw::Bytes& blocks, uint32_t linear = DEFAULT_CHAIN_AT);
  // Runs machine time until the driver has stopped, or `limit` has passed;
  // true when it stopped.
  static bool run_until_stopped(Nanos limit = 10 * NS_PER_S);
  static void run_for(Nanos span);

  // DSP commands written to the card from boot on (the detection's and
  // driver's start included), and those of one command byte.
  static std::vector<DspCommand> dsp_commands();
  static std::vector<DspCommand> commands_of(uint8_t command);
  // The count-minus-one values programmed into DMA channel 1, in order.
  static std::vector<uint16_t> dma_counts();
  // Values the DAC put out, in order.
  static std::vector<uint8_t> dac_values();
  static std::vector<DspSample> dac_samples();

  static constexpr uint32_t DEFAULT_CHAIN_AT = 0x30000;

  std::unique_ptr<TestMachine> machine;

 private:
  FarPtr status_word_ = NULL_FAR;
};

// A run of distinct sample values so that a sample played twice or left out
// shows in the comparison.
zmw::Bytes ramp(uint32_t count, uint8_t first = 0);
zmw::Bytes repeated(const zmw::Bytes& bytes, int times);
