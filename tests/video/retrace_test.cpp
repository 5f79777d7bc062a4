/*
 * Tests the simulated vertical retrace: 70 frame starts a second on the virtual clock, the status
 * bit programs poll, and the shortcut that lets a polling loop jump ahead. The tests move the
 * clock to a chosen point in a frame and then read the status port or the clock. Results depend on
 * that position, so clock waits have to come before the reads they prepare.
 */
#include <gtest/gtest.h>

#include "platform/bios/bios.h"
#include "platform/devices/vga.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/delay.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "tests/support/test_machine.h"

namespace {

bool retrace_bit() { return (port_in8(VGA_INPUT_STATUS_PORT) & VGA_STATUS_RETRACE) != 0; }

// The usual wait for the start of a retrace; answers the number of reads.
int wait_for_retrace_start() {
  // The first loop sits out a retrace already in progress, so that the second one finds a fresh
  // start. The comma counts a read before making it, so the read that ends each loop is included.
  int reads = 0;
  while (++reads, retrace_bit()) {
  }
  while (++reads, !retrace_bit()) {
  }
  return reads;
}

TEST(Retrace, SeventyFramesASecondWithoutDrift) {
  TestMachine machine;
  int starts = 0;
  Nanos previous = vga_next_retrace(0);
  EXPECT_EQ(previous, 0u);
  // The function answers a time at or after its argument, so adding 1 is what moves on to the next
  // frame.
  for (Nanos t = vga_next_retrace(1); t < NS_PER_S; t = vga_next_retrace(t + 1)) {
    Nanos gap = t - previous;
    // A second does not divide evenly by 70, so gaps differ by one nanosecond; the remainder is
    // spread out instead of adding up.
    EXPECT_TRUE(gap == NS_PER_S / 70 || gap == NS_PER_S / 70 + 1) << gap;
    previous = t;
    ++starts;
  }
  EXPECT_EQ(starts, 69);  // frames 1 to 69; frame 70 begins at exactly one second
  EXPECT_EQ(vga_next_retrace(NS_PER_S), NS_PER_S);
  const Nanos hour = 3600 * NS_PER_S;
  EXPECT_EQ(vga_next_retrace(hour - 1), hour);
  EXPECT_EQ(vga_next_retrace(hour + 1), hour + NS_PER_S / 70 + 1);
}

TEST(Retrace, BitThreeOnlyDuringTheRetrace) {
  TestMachine machine;
  const Nanos frame = vga_next_retrace(5 * NS_PER_S + 1);
  EXPECT_TRUE(vga_in_retrace(frame));
  // The retrace includes its first nanosecond and excludes the one at VGA_RETRACE_NS.
  EXPECT_TRUE(vga_in_retrace(frame + VGA_RETRACE_NS - 1));
  EXPECT_FALSE(vga_in_retrace(frame + VGA_RETRACE_NS));
  EXPECT_FALSE(vga_in_retrace(frame - 1));
  clock_wait_until(frame + 10 * NS_PER_US);
  EXPECT_TRUE(retrace_bit());
  clock_wait_until(frame + NS_PER_MS);
  EXPECT_FALSE(retrace_bit());
}

struct WaitCase {
  const char* name;
  Nanos offset_in_frame;  // where the wait begins
};

TEST(Retrace, WaitLoopJumpsToTheNextRetraceStart) {
  const WaitCase cases[] = {
      {"mid-frame", 7 * NS_PER_MS},
      {"inside a retrace", 20 * NS_PER_US},
      {"just after a retrace", VGA_RETRACE_NS + 1},
  };
  for (const WaitCase& c : cases) {
    TestMachine machine;
    Nanos frame = vga_next_retrace(2 * NS_PER_S);
    clock_wait_until(frame + c.offset_in_frame);
    // Even when the wait begins inside a retrace, the expected answer is the following one,
    // because wait_for_retrace_start skips the current one.
    Nanos expected = vga_next_retrace(frame + 1);
    int reads = wait_for_retrace_start();
    Nanos now = clock_now();
    EXPECT_GE(now, expected) << c.name;
    EXPECT_LT(now, expected + VGA_RETRACE_NS) << c.name;
    // A spinning loop would need thousands of 1 us reads per frame.
    EXPECT_LT(reads, 12) << c.name;
  }
}

TEST(Retrace, TimerInterruptsRunWhileALoopWaits) {
  TestMachine machine;
  cpu_sti();
  // The BIOS timer ticks about 18.2 times a second, so half a second gives about 9 ticks. The
  // bounds leave one tick either way, and losing interrupts during the jumps would fall below
  // them.
  uint32_t ticks = bios_tick_count();
  for (int i = 0; i < 35; ++i) wait_for_retrace_start();  // half a second
  uint32_t passed = bios_tick_count() - ticks;
  EXPECT_GE(passed, 8u);
  EXPECT_LE(passed, 10u);
}

TEST(Retrace, SpacedReadsDoNotMoveTheClock) {
  TestMachine machine;
  clock_wait_until(vga_next_retrace(NS_PER_S) + 2 * NS_PER_MS);
  // Five reads about 1 ms apart, starting 2 ms into the frame, stay clear of the next retrace. The
  // delay between them keeps them from counting as a waiting loop, so no jump may happen.
  for (int i = 0; i < 5; ++i) {
    Nanos before = clock_now();
    EXPECT_FALSE(retrace_bit());
    EXPECT_LT(clock_now() - before, 10 * NS_PER_US);
    delay(1);
  }
}

TEST(Retrace, ProgramWritesToTheScreenAreNoticedAtTheNextFrame) {
  TestMachine machine;
  // Starting just after a retrace lets earlier changes be picked up first, so the generation read
  // next is a settled baseline.
  clock_wait_until(vga_next_retrace(NS_PER_S / 2) + NS_PER_MS);
  uint64_t before = vga_state().generation;
  clock_wait_until(vga_next_retrace(clock_now()) + NS_PER_MS);
  EXPECT_EQ(vga_state().generation, before) << "nothing changed, nothing to show";
  // A plain memory write goes through no BIOS call or port, so the change shows in the generation
  // only once the next frame has begun.
  mem_write8(FarPtr{TEXT_SEGMENT, 160}, 'Z');
  clock_wait_until(vga_next_retrace(clock_now()) + NS_PER_MS);
  EXPECT_GT(vga_state().generation, before);
}

}  // namespace
