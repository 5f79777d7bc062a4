#include "platform/devices/fm.h"

#include <algorithm>
#include <initializer_list>

#include "platform/machine/machine.h"
#include "platform/machine/ports.h"

namespace {
/* Register 2 and 3 preset timer 1 and timer 2: a started timer overflows
   every (256 - preset) steps and its flag stays set until cleared.
   Register 4: bit 7 clears both flags (the other bits are then ignored),
   bit 6 masks timer 1's flag, bit 5 timer 2's, bits 0 and 1 start timer 1
   and timer 2 (loading the preset). Status: bit 7 either flag set, bit 6
   timer 1's flag, bit 5 timer 2's. */
constexpr uint8_t REG_TIMER1 = 0x02;
constexpr uint8_t REG_TIMER2 = 0x03;
constexpr uint8_t REG_TIMER_CONTROL = 0x04;
constexpr uint8_t CONTROL_CLEAR_FLAGS = 0x80;
constexpr uint8_t CONTROL_MASK1 = 0x40;
constexpr uint8_t CONTROL_MASK2 = 0x20;
constexpr uint8_t CONTROL_START1 = 0x01;
constexpr uint8_t CONTROL_START2 = 0x02;
constexpr uint8_t STATUS_ANY = 0x80;
constexpr uint8_t STATUS_TIMER1 = 0x40;
constexpr uint8_t STATUS_TIMER2 = 0x20;
constexpr Nanos TIMER_STEPS = 256;

struct FmTimer {
  uint8_t preset = 0;
  bool running = false;
  bool masked = false;
  Nanos start = 0;
  Nanos period = 0;
  bool flag = false;     // set by an overflow already seen
  Nanos armed_from = 0;  // overflows from this moment on set the flag

  // The first overflow at or after `from`, NEVER when none can set the flag.
  Nanos next_overflow(Nanos from) const {
    if (!running || masked || period == 0) return NEVER;
    Nanos first = start + period;
    if (from <= first) return first;
    return start + (from - start + period - 1) / period * period;
  }
  bool flag_at(Nanos t) const { return flag || next_overflow(armed_from) <= t; }
  // Takes in what happened up to `t` before the settings change.
  void settle(Nanos t) {
    flag = flag_at(t);
    armed_from = t;
  }
};

struct FmState {
  uint8_t index = 0;
  FmTimer timers[2];
};
FmState g_fm;

void start_or_stop(FmTimer& timer, bool start, bool masked, Nanos step, Nanos now) {
  timer.settle(now);
  timer.masked = masked;
  if (start && !timer.running) {
    timer.start = now;
    timer.period = (TIMER_STEPS - timer.preset) * step;
  }
  timer.running = start;
}

void write_register(uint8_t value) {
  Nanos now = clock_now();
  FmTimer& t1 = g_fm.timers[0];
  FmTimer& t2 = g_fm.timers[1];
  switch (g_fm.index) {
    case REG_TIMER1:
      t1.preset = value;
      break;
    case REG_TIMER2:
      t2.preset = value;
      break;
    case REG_TIMER_CONTROL:
      if (value & CONTROL_CLEAR_FLAGS) {
        for (FmTimer& t : g_fm.timers) {
          t.flag = false;
          t.armed_from = now + 1;  // an overflow right now is cleared too
        }
        break;
      }
      start_or_stop(t1, (value & CONTROL_START1) != 0, (value & CONTROL_MASK1) != 0,
                    FM_TIMER1_STEP_NS, now);
      start_or_stop(t2, (value & CONTROL_START2) != 0, (value & CONTROL_MASK2) != 0,
                    FM_TIMER2_STEP_NS, now);
      break;
    default:
      break;  // the sound registers: nothing is played
  }
}

uint8_t status_at(Nanos t) {
  uint8_t v = 0;
  if (g_fm.timers[0].flag_at(t)) v |= STATUS_TIMER1;
  if (g_fm.timers[1].flag_at(t)) v |= STATUS_TIMER2;
  if (v != 0) v |= STATUS_ANY;
  return v;
}

uint8_t read_port(void*, uint16_t port) {
  if (port != FM_STATUS_PORT && port != FM_ADLIB_STATUS_PORT) return OPEN_BUS_VALUE;
  Nanos now = clock_now();
  // A loop on the status can only see it change at the next overflow.
  Nanos next = NEVER;
  for (const FmTimer& t : g_fm.timers)
    if (!t.flag_at(now)) next = std::min(next, t.next_overflow(t.armed_from));
  if (next != NEVER) poll_point(0, next);
  return status_at(clock_now());
}

void write_port(void*, uint16_t port, uint8_t value) {
  if (port == FM_STATUS_PORT || port == FM_ADLIB_STATUS_PORT)
    g_fm.index = value;
  else
    write_register(value);
}
}  // namespace

void fm_reset() {
  g_fm = FmState{};
  if (machine_config().sound_card != SoundCardChoice::SOUND_BLASTER) return;
  for (uint16_t port : {FM_STATUS_PORT, FM_DATA_PORT, FM_ADLIB_STATUS_PORT, FM_ADLIB_DATA_PORT})
    port_claim(port, PortHandlers{nullptr, read_port, write_port});
}
