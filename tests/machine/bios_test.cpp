#include "platform/bios/bios.h"

#include <gtest/gtest.h>

#include "platform/bios/keyboard_bios.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/pit.h"
#include "platform/machine/clock.h"
#include "platform/machine/delay.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "tests/support/test_machine.h"

namespace {
constexpr FarPtr TICKS{BIOS_DATA_SEGMENT, BIOS_TICK_OFFSET};
constexpr FarPtr MIDNIGHT{BIOS_DATA_SEGMENT, BIOS_MIDNIGHT_OFFSET};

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

TEST(BiosClock, WrapsAtMidnightAndSetsTheFlag) {
  TestMachine m;
  mem_write32(TICKS, BIOS_TICKS_PER_DAY - 2);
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
