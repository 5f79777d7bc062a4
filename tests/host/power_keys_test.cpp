// The keys that switch the machine off whatever the program does.
#include "platform/host/power_keys.h"

#include <gtest/gtest.h>

namespace {

// Two ways of switching off are checked: a single key with its modifiers, and a run of presses
// judged one at a time. The run's memory lives in a BreakRun that the caller owns and passes in
// with each press and its time, so no clock is needed.
TEST(PowerKeys, CtrlF9WithAnyOtherModifier) {
  EXPECT_TRUE(pc_power_off_key(PcKey::F9, PC_CTRL));
  EXPECT_TRUE(pc_power_off_key(PcKey::F9, PC_CTRL | PC_SHIFT));
  EXPECT_FALSE(pc_power_off_key(PcKey::F9, 0));
  EXPECT_FALSE(pc_power_off_key(PcKey::F9, PC_ALT));
  EXPECT_FALSE(pc_power_off_key(PcKey::F10, PC_CTRL));
}

struct Press {
  PcKey key;
  unsigned modifiers;
  int64_t at_ms;
  bool powers_off;
};

TEST(PowerKeys, ThreeCtrlCWithinASecond) {
  const PcKey C = PcKey::C;
  // A press exactly 1000 ms old no longer counts: at 1000 the one at 0 has dropped out, but at
  // 1400 those at 500 and 1000 still count. Any other key, or C with other modifiers, starts the
  // run over, and so does switching off.
  const struct {
    const char* what;
    std::vector<Press> presses;
  } cases[] = {
      {"three at once", {{C, PC_CTRL, 0, false}, {C, PC_CTRL, 10, false}, {C, PC_CTRL, 20, true}}},
      {"the third just inside",
       {{C, PC_CTRL, 0, false}, {C, PC_CTRL, 500, false}, {C, PC_CTRL, 999, true}}},
      {"the first falls out",
       {{C, PC_CTRL, 0, false},
        {C, PC_CTRL, 500, false},
        {C, PC_CTRL, 1000, false},
        {C, PC_CTRL, 1400, true}}},
      {"another key between",
       {{C, PC_CTRL, 0, false},
        {C, PC_CTRL, 10, false},
        {PcKey::A, 0, 20, false},
        {C, PC_CTRL, 30, false}}},
      {"plain c and Ctrl+Alt+C",
       {{C, PC_CTRL, 0, false},
        {C, 0, 10, false},
        {C, PC_CTRL, 20, false},
        {C, PC_CTRL | PC_ALT, 30, false},
        {C, PC_CTRL, 40, false},
        {C, PC_CTRL, 50, false},
        {C, PC_CTRL, 60, true}}},
      {"again after switching off",
       {{C, PC_CTRL, 0, false},
        {C, PC_CTRL, 1, false},
        {C, PC_CTRL, 2, true},
        {C, PC_CTRL, 3, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a run of its own, or presses left from the last would count.
    BreakRun run;
    int i = 0;
    for (const Press& p : c.presses) {
      EXPECT_EQ(break_run_powers_off(run, p.key, p.modifiers, p.at_ms), p.powers_off)
          << "press " << i++;
    }
  }
}

}  // namespace
