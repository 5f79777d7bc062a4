#pragma once
// A fresh machine in mode 13h with an animation put straight into the
// picture store, keys that arrive at given machine times, and a record of
// the pictures drawn and the DAC registers written (as the platform's
// observers see them).
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/machine/clock.h"
#include "tests/support/screen_watch.h"
#include "tests/support/test_machine.h"
#include "tools/zmwriter/zm_writer.h"
#include "viewer/textui/keyboard.h"

class PlaybackTest : public ::testing::Test {
 protected:
  // The machine comes with `card` (by default none).
  explicit PlaybackTest(const TestCard& card = {}) : card_(card) {}
  void SetUp() override;
  void TearDown() override;

  // Puts the pictures, frame list and clips of `a` into `animation` as the
  // loader leaves them (conventional memory only).
  void install(const zmw::AnimationV3& a);
  // `count` pictures of 8 x 8, picture i in colour i + 1.
  static zmw::AnimationV3 numbered_pictures(int count, std::vector<uint16_t> frames);

  // A keystroke pushed into the BIOS buffer at machine time `at`.
  void press_at(Nanos at, KeyCode key);
  // A keystroke waiting now.
  void press(KeyCode key);

  // Numbers of the pictures drawn, in order (picture i is in colour i + 1).
  std::vector<uint16_t> drawn() const;
  // When each picture was drawn, in order.
  std::vector<Nanos> draw_times() const;
  const std::vector<DacWrite>& dac_writes() const { return watch->dac_writes(); }

  static uint8_t pixel(int x, int y);

  std::unique_ptr<TestMachine> machine;
  std::unique_ptr<ScreenWatch> watch;

 private:
  TestCard card_;
};

// Frame-list words spelling a text, without the terminator.
std::vector<uint16_t> words(const char* text);
// Concatenation of frame-list pieces.
std::vector<uint16_t> list(std::initializer_list<std::vector<uint16_t>> pieces);
