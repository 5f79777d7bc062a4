#include "platform/devices/pit.h"

#include "platform/devices/pic.h"
#include "platform/devices/speaker.h"
#include "platform/machine/ports.h"

namespace {
/* 8253/8254: the command port 0x43 selects a channel, how its count is
   loaded (low byte, high byte, or low then high) and its mode; the count
   then goes to the channel's data port. Channel 0 interrupts on line 0 once
   a period, channel 2 drives the speaker while its gate is on. */
constexpr uint8_t ACCESS_LATCH = 0;
constexpr uint8_t ACCESS_LOW = 1;
constexpr uint8_t ACCESS_HIGH = 2;
constexpr uint8_t ACCESS_BOTH = 3;
constexpr uint8_t MODE_RATE = 2;
constexpr uint8_t MODE_SQUARE = 3;
// Modes 6 and 7 are modes 2 and 3 again.
constexpr uint8_t LAST_MODE = 5;
constexpr uint8_t MODE_ALIAS_OFFSET = 4;
// The control word: channel in bits 6-7 (3 is read-back), access in bits
// 4-5, mode in bits 1-3.
constexpr int COMMAND_CHANNEL_SHIFT = 6;
constexpr int COMMAND_ACCESS_SHIFT = 4;
constexpr uint8_t COMMAND_ACCESS_MASK = 0x03;
constexpr int COMMAND_MODE_SHIFT = 1;
constexpr uint8_t COMMAND_MODE_MASK = 0x07;
constexpr int COMMAND_READ_BACK = 3;

constexpr int CHANNEL_COUNT = 3;
constexpr int TIMER_CHANNEL = 0;    // interrupts on line 0
constexpr int SPEAKER_CHANNEL = 2;  // drives the speaker
constexpr uint8_t TIMER_LINE = 0;
// A count of 0 counts the whole 16 bits round.
constexpr uint32_t FULL_COUNT = 0x10000;
constexpr int BYTE_BITS = 8;

struct Channel {
  uint8_t mode = MODE_SQUARE;
  uint8_t access = ACCESS_BOTH;
  bool programmed = false;
  bool write_high_next = false;
  bool read_high_next = false;
  uint8_t low_byte = 0;
  uint32_t divisor = FULL_COUNT;
  Nanos start = 0;  // when the count last started
  bool latched = false;
  uint16_t latch = 0;
};

struct PitState {
  Channel ch[CHANNEL_COUNT];
  bool gate2 = false;
  // Channel 0's schedule: due times are base + clocks * 1e9 / PIT_INPUT_HZ,
  // with whole seconds moved into base so the product never overflows.
  EventId event = 0;
  Nanos base = 0;
  uint64_t clocks = 0;
};
PitState g_pit;
bool (*g_channel0_unobserved)() = nullptr;

bool channel0_may_run_late() { return g_channel0_unobserved != nullptr && g_channel0_unobserved(); }

// Input clocks elapsed in `dt` nanoseconds (rounded down).
uint64_t clocks_in(Nanos dt) {
  return (dt / NS_PER_S) * PIT_INPUT_HZ + (dt % NS_PER_S) * PIT_INPUT_HZ / NS_PER_S;
}
// First moment at which `c` input clocks have elapsed.
Nanos time_of_clocks(uint64_t c) {
  uint64_t r = c % PIT_INPUT_HZ;
  return (c / PIT_INPUT_HZ) * NS_PER_S + (r * NS_PER_S + PIT_INPUT_HZ - 1) / PIT_INPUT_HZ;
}

Nanos channel0_next_due() {
  uint64_t c = g_pit.clocks + g_pit.ch[0].divisor;
  return g_pit.base + (c / PIT_INPUT_HZ) * NS_PER_S + (c % PIT_INPUT_HZ) * NS_PER_S / PIT_INPUT_HZ;
}

void channel0_tick(void*, Nanos) {
  g_pit.clocks += g_pit.ch[0].divisor;
  g_pit.base += (g_pit.clocks / PIT_INPUT_HZ) * NS_PER_S;
  g_pit.clocks %= PIT_INPUT_HZ;
  g_pit.event =
      clock_schedule_lazy(channel0_next_due(), channel0_tick, nullptr, channel0_may_run_late);
  pic_raise(TIMER_LINE);
}

void channel0_stop() {
  if (g_pit.event != 0) clock_cancel(g_pit.event);
  g_pit.event = 0;
}

void channel0_start() {
  channel0_stop();
  g_pit.base = clock_now();
  g_pit.clocks = 0;
  g_pit.event =
      clock_schedule_lazy(channel0_next_due(), channel0_tick, nullptr, channel0_may_run_late);
}

// Clock count within the period from which the output is low; the output
// never drops when this is the whole period.
uint32_t low_from(const Channel& c) {
  if (c.divisor < 2) return c.divisor;
  return c.mode == MODE_SQUARE ? (c.divisor + 1) / 2 : c.divisor - 1;
}

bool channel2_running() {
  const Channel& c = g_pit.ch[SPEAKER_CHANNEL];
  return c.programmed && g_pit.gate2 && (c.mode == MODE_RATE || c.mode == MODE_SQUARE) &&
         low_from(c) < c.divisor;
}

uint16_t current_count(int n) {
  const Channel& c = g_pit.ch[n];
  if (!c.programmed) return 0;
  Nanos now = clock_now();
  uint64_t phase = clocks_in(now > c.start ? now - c.start : 0) % c.divisor;
  return static_cast<uint16_t>(c.divisor - phase);
}

void loaded(int n) {
  Channel& c = g_pit.ch[n];
  if (n == SPEAKER_CHANNEL) speaker_bring_up_to_date();
  c.programmed = true;
  c.start = clock_now();
  if (n == TIMER_CHANNEL) channel0_start();
  if (n == SPEAKER_CHANNEL) speaker_bring_up_to_date();
}

void write_data(int n, uint8_t value) {
  Channel& c = g_pit.ch[n];
  uint32_t count = 0;
  switch (c.access) {
    case ACCESS_LOW:
      count = value;
      break;
    case ACCESS_HIGH:
      count = static_cast<uint32_t>(value) << BYTE_BITS;
      break;
    default:
      if (!c.write_high_next) {
        c.low_byte = value;
        c.write_high_next = true;
        return;
      }
      c.write_high_next = false;
      count = c.low_byte | (static_cast<uint32_t>(value) << BYTE_BITS);
      break;
  }
  c.divisor = count == 0 ? FULL_COUNT : count;
  loaded(n);
}

uint8_t read_data(int n) {
  Channel& c = g_pit.ch[n];
  uint16_t v = c.latched ? c.latch : current_count(n);
  uint8_t out;
  if (c.access == ACCESS_LOW) {
    out = static_cast<uint8_t>(v);
    c.latched = false;
  } else if (c.access == ACCESS_HIGH) {
    out = static_cast<uint8_t>(v >> BYTE_BITS);
    c.latched = false;
  } else if (!c.read_high_next) {
    out = static_cast<uint8_t>(v);
    c.read_high_next = true;
  } else {
    out = static_cast<uint8_t>(v >> BYTE_BITS);
    c.read_high_next = false;
    c.latched = false;
  }
  return out;
}

void write_command(uint8_t value) {
  int n = value >> COMMAND_CHANNEL_SHIFT;
  if (n == COMMAND_READ_BACK) return;  // not used here
  Channel& c = g_pit.ch[n];
  uint8_t access = static_cast<uint8_t>((value >> COMMAND_ACCESS_SHIFT) & COMMAND_ACCESS_MASK);
  if (access == ACCESS_LATCH) {
    c.latch = current_count(n);
    c.latched = true;
    c.read_high_next = false;
    return;
  }
  if (n == SPEAKER_CHANNEL) speaker_bring_up_to_date();
  c.access = access;
  c.mode = static_cast<uint8_t>((value >> COMMAND_MODE_SHIFT) & COMMAND_MODE_MASK);
  if (c.mode > LAST_MODE) c.mode = static_cast<uint8_t>(c.mode - MODE_ALIAS_OFFSET);
  c.write_high_next = false;
  c.read_high_next = false;
  c.latched = false;
  // A new control word stops the count until the new divisor is loaded.
  c.programmed = false;
  if (n == TIMER_CHANNEL) channel0_stop();
  if (n == SPEAKER_CHANNEL) speaker_bring_up_to_date();
}

uint8_t read_port(void*, uint16_t port) {
  if (port == PIT_COMMAND_PORT) return OPEN_BUS_VALUE;
  return read_data(port - PIT_CHANNEL0_PORT);
}

void write_port(void*, uint16_t port, uint8_t value) {
  if (port == PIT_COMMAND_PORT)
    write_command(value);
  else
    write_data(port - PIT_CHANNEL0_PORT, value);
}
}  // namespace

void pit_reset() {
  channel0_stop();
  g_pit = PitState{};
  PortHandlers h{nullptr, read_port, write_port};
  for (uint16_t p = PIT_CHANNEL0_PORT; p <= PIT_COMMAND_PORT; ++p) port_claim(p, h);
}

void pit_set_channel0_unobserved_query(bool (*unobserved)()) { g_channel0_unobserved = unobserved; }

uint32_t pit_divisor(int channel) {
  if (channel < 0 || channel >= CHANNEL_COUNT) return 0;
  return g_pit.ch[channel].divisor;
}

Nanos pit_channel0_period() { return g_pit.ch[0].divisor * NS_PER_S / PIT_INPUT_HZ; }

void pit_set_channel2_gate(bool gate) {
  if (gate == g_pit.gate2) return;
  g_pit.gate2 = gate;
  if (gate) g_pit.ch[SPEAKER_CHANNEL].start = clock_now();
}

bool pit_channel2_output_at(Nanos t) {
  if (!channel2_running()) return true;
  const Channel& c = g_pit.ch[SPEAKER_CHANNEL];
  uint64_t phase = clocks_in(t > c.start ? t - c.start : 0) % c.divisor;
  return phase < low_from(c);
}

bool pit_channel2_output() { return pit_channel2_output_at(clock_now()); }

Nanos pit_channel2_next_edge(Nanos t) {
  if (!channel2_running()) return NEVER;
  const Channel& c = g_pit.ch[SPEAKER_CHANNEL];
  if (t < c.start) t = c.start;
  uint64_t elapsed = clocks_in(t - c.start);
  uint64_t phase = elapsed % c.divisor;
  uint64_t period_start = elapsed - phase;
  uint64_t edge = period_start + (phase < low_from(c) ? low_from(c) : c.divisor);
  Nanos at = c.start + time_of_clocks(edge);
  return at > t ? at : t + 1;
}
