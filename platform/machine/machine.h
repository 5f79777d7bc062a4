#pragma once
#include "platform/host_only.h"
// Switching the virtual PC on and off.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/machine/clock.h"

// Noon: simulated runs start the BIOS clock here rather than at the host's
// time, so the DOS clock, and all that is measured with it, repeats exactly.
constexpr int64_t SIMULATED_START_TICKS = 0x1800B0 / 2;

// Whether the machine has a sound card; the card reads it when it comes up.
enum class SoundCardChoice { OFF, SOUND_BLASTER };
// The card's interrupt line and the DSP's version (major in the high byte)
// when nothing else is asked for.
constexpr uint8_t CARD_IRQ_DEFAULT = 7;
constexpr uint16_t DSP_VERSION_DEFAULT = 0x0302;

// What the card's recording input hears: 16-bit PCM at its own rate, from
// the moment the first recording starts; silence after its end. Each frame
// keeps its channels added up, so that the mix is divided only when a sample
// is taken and is rounded once.
struct MicSound {
  uint32_t rate_hz = 0;
  uint16_t channels = 1;
  std::vector<int32_t> frame_sums;
};

// Extended memory by default: the most that the driver's free-memory query
// can report, in KB.
constexpr uint32_t XMS_KB_DEFAULT = 0xFFFF;

struct MachineConfig {
  ClockMode clock = ClockMode::SIMULATED;
  SoundCardChoice sound_card = SoundCardChoice::OFF;
  uint32_t heap_kb = 600;   // free conventional heap at start
  bool xms_present = true;  // an extended memory driver is installed
  uint32_t xms_kb = XMS_KB_DEFAULT;
  uint8_t card_irq = CARD_IRQ_DEFAULT;  // 2, 3, 5 or 7
  uint16_t dsp_version = DSP_VERSION_DEFAULT;
  std::shared_ptr<const MicSound> mic;  // null: the input hears silence
  // BIOS tick count at boot; negative: from the host's time of day.
  int64_t start_ticks = -1;
};

// A fresh machine: memory cleared, heap set, vectors to the platform's BIOS,
// devices reset and their ports claimed, clock at 0.
void machine_boot(const MachineConfig& config);
const MachineConfig& machine_config();

// Switching off: unwinds to the program's entry, which ends the process
// with status 0 (tests catch it).
struct MachinePowerOff {};
[[noreturn]] void machine_power_off();
