#pragma once
// Drives the sound card's ports as a program does, in simulated time, and
// keeps what the DAC put out and when the card's line was raised.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/devices/dsp.h"
#include "tests/support/test_machine.h"

class CardFixture {
 public:
  explicit CardFixture(const TestCard& card = card_present());
  ~CardFixture();
  CardFixture(const CardFixture&) = delete;
  CardFixture& operator=(const CardFixture&) = delete;

  // Polls the write status until free (bounded), then writes.
  void write(uint8_t byte);
  void write(std::initializer_list<uint8_t> bytes);
  // Polls the read status until a byte waits (bounded); -1 when none came.
  int read();
  // Reset pulse and its answer; the moment the answer could first be read.
  bool reset();
  // DMA channel 1 as a driver programs it (mode 0x49 out, 0x45 in).
  void program_dma(uint8_t mode, uint32_t linear, uint16_t count_minus_one);
  uint16_t dma_count();

  // Samples the DAC put out (speaker switches left out).
  std::vector<DspSample> samples();
  const std::vector<DspSample>& events() const { return events_; }
  const std::vector<Nanos>& interrupts() const { return interrupts_; }
  TestMachine& machine() { return machine_; }

 private:
  TestMachine machine_;
  std::vector<DspSample> events_;
  std::vector<Nanos> interrupts_;
};

constexpr uint8_t DMA_MODE_OUTPUT = 0x49;
constexpr uint8_t DMA_MODE_INPUT = 0x45;
// Nanoseconds between samples at a time constant.
constexpr Nanos sample_period(uint8_t time_constant) { return (256 - time_constant) * NS_PER_US; }
