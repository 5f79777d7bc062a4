#pragma once
#include "platform/host_only.h"
// The way out that no program can take away, as on a PC emulator: Ctrl+F9
// switches the machine off at once, and so, in a terminal (where a person
// reaches for Ctrl+C), do three Ctrl+C within a second. The key that
// switches off never reaches the program.
#include <cstdint>

#include "platform/host/pc_keys.h"

constexpr int POWER_OFF_BREAKS = 3;
constexpr int64_t POWER_OFF_BREAK_WINDOW_MS = 1000;

bool pc_power_off_key(PcKey key, unsigned modifiers);

// The host times of the last Ctrl+C presses.
struct BreakRun {
  int64_t pressed_ms[POWER_OFF_BREAKS - 1]{};
  int count = 0;
};
// Notes a key at host time `now_ms`; true when it is the Ctrl+C that makes
// three within the window. Any other key breaks the run.
bool break_run_powers_off(BreakRun& run, PcKey key, unsigned modifiers, int64_t now_ms);
