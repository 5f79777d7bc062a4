#pragma once
// A fresh virtual PC in simulated time for one test, with drive C: mapped to
// a new temporary folder that is also the current directory, and the viewer's
// program-wide state as at program start.
#include <memory>
#include <string>

#include "platform/host/boot.h"
#include "tests/support/e2e/temp_folder.h"

// The BIOS clock starts where every simulated run starts it.
constexpr int64_t TEST_START_TICKS = SIMULATED_START_TICKS;

// The extended memory driver a test machine boots with.
struct TestXms {
  bool present = true;
  uint32_t kb = XMS_KB_DEFAULT;
};
constexpr TestXms NO_XMS{false, 0};

// The sound card a test machine boots with: none unless asked for.
struct TestCard {
  SoundCardChoice choice = SoundCardChoice::OFF;
  uint8_t irq = CARD_IRQ_DEFAULT;
  uint16_t dsp_version = DSP_VERSION_DEFAULT;
  std::shared_ptr<const MicSound> mic;
};
// A card at its defaults.
inline TestCard card_present() {
  TestCard card;
  card.choice = SoundCardChoice::SOUND_BLASTER;
  return card;
}

class TestMachine {
 public:
  explicit TestMachine(uint32_t heap_kb = 600, TestXms xms = {}, const TestCard& card = {});
  explicit TestMachine(const TestCard& card) : TestMachine(600, {}, card) {}
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // Host folder behind C:\ (and the current directory at start).
  const std::string& root() const { return root_; }
  // Host path of a file under the root.
  std::string host_path(const std::string& relative) const;
  void write_file(const std::string& relative, const std::string& bytes) const;
  std::string read_file(const std::string& relative) const;
  bool file_exists(const std::string& relative) const;

 private:
  TempFolder folder_;
  std::string root_ = folder_.root();
};
