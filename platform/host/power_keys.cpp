/*
 * Recognises the keys that switch the machine off; the caller keeps the BreakRun between keys.
 */
#include "platform/host/power_keys.h"

namespace {
bool is_ctrl_c(PcKey key, unsigned modifiers) {
  return key == PcKey::C && (modifiers & PC_CTRL) != 0 && (modifiers & PC_ALT) == 0;
}
}  // namespace

bool pc_power_off_key(PcKey key, unsigned modifiers) {
  return key == PcKey::F9 && (modifiers & PC_CTRL) != 0;
}

bool break_run_powers_off(BreakRun& run, PcKey key, unsigned modifiers, int64_t now_ms) {
  if (!is_ctrl_c(key, modifiers)) {
    run.count = 0;
    return false;
  }
  // Forget the presses that fell out of the window.
  int kept = 0;
  for (int i = 0; i < run.count; ++i) {
    if (now_ms - run.pressed_ms[i] < POWER_OFF_BREAK_WINDOW_MS) {
      run.pressed_ms[kept++] = run.pressed_ms[i];
    }
  }
  run.count = kept;
  // Two kept presses and this one make three: 0, 400 and 900 ms do, but at 1000 ms the press at 0
  // has dropped out.
  if (run.count == POWER_OFF_BREAKS - 1) {
    run.count = 0;
    return true;
  }
  run.pressed_ms[run.count++] = now_ms;
  return false;
}
