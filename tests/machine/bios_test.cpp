/*
 * Checks the BIOS tick clock and keyboard calls through the platform's own functions. The clock
 * tests let time pass with delay() and compare the tick count with values derived from the timer's
 * input frequency; one boots again under several time zones and compares with the host's clock.
 * The keyboard tests push keys, directly or from a scheduled event, and read them back. What the
 * exhausted query answers decides whether an empty buffer means waiting or MachinePowerOff.
 */
#include "platform/bios/bios.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <string>

#include "platform/bios/keyboard_bios.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/pit.h"
#include "platform/host/boot.h"
#include "platform/machine/clock.h"
#include "platform/machine/delay.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "tests/support/test_machine.h"

namespace {
constexpr FarPtr TICKS{BIOS_DATA_SEGMENT, BIOS_TICK_OFFSET};
constexpr FarPtr MIDNIGHT{BIOS_DATA_SEGMENT, BIOS_MIDNIGHT_OFFSET};

constexpr int64_t SECONDS_PER_DAY = 24 * 60 * 60;
constexpr uint64_t PIT_CLOCKS_PER_TICK = 65536;

// Multiplies in 64 bits before dividing, which keeps the fraction of a tick until the end: 3600 s
// gives 3600 * 1193182 / 65536 = 65543, and the product is already too big for 32 bits.
uint32_t ticks_at(int64_t seconds_of_day) {
  return static_cast<uint32_t>(static_cast<uint64_t>(seconds_of_day) * PIT_INPUT_HZ /
                               PIT_CLOCKS_PER_TICK);
}

// The time zone of the host for one scope.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // Copied, because setenv may invalidate the pointer getenv returned.
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// The event's pointer argument carries the key itself, scan code in the high byte and character in
// the low: 0x011B pushes scan code 0x01 with character 0x1B.
void push_later(void* key, Nanos) {
  auto k = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(key));
  keyboard_push(static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k));
}
}  // namespace

TEST(BiosClock, CountsEighteenTicksASecond) {
  TestMachine m;
  EXPECT_EQ(bios_tick_count(), static_cast<uint32_t>(TEST_START_TICKS));
  delay(10000);
  // 10 s at 1193182 / 65536 ticks a second.
  EXPECT_EQ(bios_tick_count() - TEST_START_TICKS, 10ull * PIT_INPUT_HZ / 65536);
}

// A run in real time starts the tick count at the host's local time of day:
// the zone's offset counts, and seconds become ticks at the timer's rate.
TEST(BiosClock, StartsAtTheHostsLocalTimeOfDay) {
  TestMachine m;
  struct Case {
    const char* zone;
    // POSIX zone strings count westward, so "ZMT-5:30" lies east of UTC and the sign here is the
    // opposite one.
    int64_t east_of_utc_s;
  } cases[] = {{"UTC0", 0}, {"ZMT-5:30", 5 * 3600 + 30 * 60}, {"ZMT+11", -11 * 3600}};
  for (const Case& c : cases) {
    TimeZone zone(c.zone);
    MachineConfig machine;
    machine.start_ticks = -1;
    DosConfig dos;
    dos.drives.push_back({'C', m.root()});
    dos.current_host_dir = m.root();
    // Read before the boot, so the machine's count should be at or after the expected one.
    int64_t local_s = (time(nullptr) + c.east_of_utc_s) % SECONDS_PER_DAY;
    boot_platform(machine, dos);
    uint32_t expected = ticks_at(local_s < 0 ? local_s + SECONDS_PER_DAY : local_s);
    // The host clock is a fraction of a second past the whole seconds read.
    uint32_t late = (bios_tick_count() + BIOS_TICKS_PER_DAY - expected) % BIOS_TICKS_PER_DAY;
    // One second is 18 whole ticks, and one more allows for rounding: 19 at most. Taking the
    // difference modulo a day keeps it small when midnight falls in between.
    EXPECT_LE(late, ticks_at(1) + 1) << c.zone << ": " << bios_tick_count() << " for " << expected;
  }
}

TEST(BiosClock, WrapsAtMidnightAndSetsTheFlag) {
  TestMachine m;
  mem_write32(TICKS, BIOS_TICKS_PER_DAY - 2);
  // A tick lasts about 54.9 ms, so three waits of 60 ms overshoot by some 15 ms in all, too little
  // for an extra tick.
  delay(60);  // about one tick
  EXPECT_EQ(mem_read32(TICKS), BIOS_TICKS_PER_DAY - 1);
  EXPECT_EQ(mem_read8(MIDNIGHT), 0);
  delay(60);
  EXPECT_EQ(mem_read32(TICKS), 0u);
  EXPECT_EQ(mem_read8(MIDNIGHT), 1);
  delay(60);
  EXPECT_EQ(mem_read32(TICKS), 1u);
}

TEST(KeyboardBios, ReadsInOrderAndWaitsForALaterKey) {
  TestMachine m;
  keyboard_push(0x3B, 0);
  keyboard_push(0x1E, 'a');
  EXPECT_TRUE(bios_key_available());
  EXPECT_EQ(bios_read_key(), 0x3B00);
  EXPECT_EQ(bios_read_key(), 0x1E61);
  // More input may still come, so the read waits on the empty buffer instead of switching off.
  keyboard_set_exhausted_query([] { return false; });
  Nanos due = clock_now() + 3 * NS_PER_S;
  clock_schedule(due, push_later, reinterpret_cast<void*>(uintptr_t{0x011B}));
  EXPECT_EQ(bios_read_key(), 0x011B);
  EXPECT_GE(clock_now(), due);
  EXPECT_LT(clock_now(), due + 100 * NS_PER_MS);
}

TEST(KeyboardBios, BufferHoldsFifteenKeys) {
  TestMachine m;
  for (int i = 0; i < KEYBOARD_BUFFER_SIZE + 3; ++i)
    keyboard_push(0x02, static_cast<uint8_t>('a' + i));
  EXPECT_EQ(keyboard_buffered(), KEYBOARD_BUFFER_SIZE);
  // The first keys survive, from 'a' on; the three pushed into a full buffer are dropped.
  for (int i = 0; i < KEYBOARD_BUFFER_SIZE; ++i) EXPECT_EQ(bios_read_key() & 0xFF, 'a' + i);
}

TEST(KeyboardBios, NoInputLeftSwitchesOff) {
  {
    TestMachine m;
    keyboard_set_exhausted_query([] { return true; });
    EXPECT_THROW(bios_read_key(), MachinePowerOff);
  }
  {
    // A program that does nothing but poll is switched off too, after a second.
    TestMachine m;
    keyboard_set_exhausted_query([] { return true; });
    Nanos start = clock_now();
    bool off = false;
    try {
      // The bound ends the loop even if the power never goes off.
      for (int i = 0; i < 10000; ++i) bios_key_available();
    } catch (const MachinePowerOff&) {
      off = true;
    }
    EXPECT_TRUE(off);
    EXPECT_GE(clock_now() - start, NS_PER_S);
    EXPECT_LT(clock_now() - start, NS_PER_S + 100 * NS_PER_MS);
  }
  {
    // One that works between polls runs on.
    TestMachine m;
    keyboard_set_exhausted_query([] { return true; });
    for (int i = 0; i < 100; ++i) {
      delay(1);
      EXPECT_FALSE(bios_key_available());
    }
  }
}
