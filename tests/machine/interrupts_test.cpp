#include <gtest/gtest.h>

#include <vector>

#include "platform/bios/bios.h"
#include "platform/devices/pic.h"
#include "platform/devices/pit.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/delay.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "platform/machine/vectors.h"
#include "tests/support/test_machine.h"

namespace {
struct Ticks {
  uint64_t count = 0;
  Nanos first = 0, last = 0;
  bool flag_inside = true;
  bool acknowledge = true;
  std::vector<int> order;
};
Ticks g_ticks;

void counting_timer(CpuRegs&) {
  if (g_ticks.count == 0) g_ticks.first = clock_now();
  ++g_ticks.count;
  g_ticks.last = clock_now();
  g_ticks.flag_inside = g_ticks.flag_inside && !cpu_interrupts_enabled();
  if (g_ticks.acknowledge) port_out8(PIC_COMMAND_PORT, PIC_EOI);
}

void program_channel0(uint16_t divisor) {
  port_out8(PIT_COMMAND_PORT, 0x34);
  port_out8(PIT_CHANNEL0_PORT, static_cast<uint8_t>(divisor & 0xFF));
  port_out8(PIT_CHANNEL0_PORT, static_cast<uint8_t>(divisor >> 8));
}

Nanos tick_time(Nanos start, uint64_t k, uint64_t divisor) {
  // k * divisor input clocks, in whole nanoseconds rounded down.
  uint64_t c = k * divisor;
  return start + c / PIT_INPUT_HZ * NS_PER_S + c % PIT_INPUT_HZ * NS_PER_S / PIT_INPUT_HZ;
}

// A hook that passes every `reload`-th tick on to the handler it found and
// acknowledges the others itself, as a sound driver on the timer does.
struct Chain {
  FarPtr previous;
  uint16_t reload = 0, countdown = 0;
};
Chain g_chain;

void chaining_timer(CpuRegs& regs) {
  if (g_chain.reload != 0 && --g_chain.countdown == 0) {
    g_chain.countdown = g_chain.reload;
    call_interrupt_handler(g_chain.previous, regs);
  } else {
    port_out8(PIC_COMMAND_PORT, PIC_EOI);
  }
}

template <int LINE>
void line_handler(CpuRegs&) {
  g_ticks.order.push_back(LINE);
  if (LINE != 3) port_out8(PIC_COMMAND_PORT, PIC_EOI);  // line 3 stays in service
}
}  // namespace

TEST(Timer, EightThousandASecondStaysExactForAnHour) {
  TestMachine m;
  g_ticks = Ticks{};
  vector_set(0x08, register_native(counting_timer));
  program_channel0(149);
  Nanos start = clock_now();
  for (int minute = 0; minute < 60; ++minute) delay(60000);
  uint64_t hour_clocks = 3600ull * PIT_INPUT_HZ;
  EXPECT_EQ(g_ticks.count, hour_clocks / 149);
  EXPECT_EQ(g_ticks.first, tick_time(start, 1, 149));
  EXPECT_EQ(g_ticks.last, tick_time(start, g_ticks.count, 149));
  EXPECT_TRUE(g_ticks.flag_inside);
  EXPECT_TRUE(cpu_interrupts_enabled());
}

TEST(Timer, AHookKeepsTheBiosClockOnlyByPassingTicksOn) {
  struct Case {
    uint16_t reload;
    uint32_t bios_ticks;
  } cases[] = {{439, 10ull * PIT_INPUT_HZ / 149 / 439}, {0, 0}};
  for (const Case& c : cases) {
    TestMachine m;
    g_chain = Chain{vector_get(0x08), c.reload, c.reload};
    vector_set(0x08, register_native(chaining_timer));
    program_channel0(149);
    uint32_t start = bios_tick_count();
    delay(10000);
    EXPECT_EQ(bios_tick_count() - start, c.bios_ticks) << c.reload;
    EXPECT_EQ(pic_in_service(), 0) << c.reload;
  }
}

TEST(Timer, DivisorLoadingModes) {
  TestMachine m;
  struct Case {
    uint8_t command;
    std::vector<uint8_t> bytes;
    uint32_t divisor;
  } cases[] = {
      {0x34, {0x95, 0x00}, 149},    // low then high
      {0x36, {0x00, 0x00}, 65536},  // 0 means 65536
      {0x14, {0x40}, 0x40},         // low byte only
      {0x24, {0x12}, 0x1200},       // high byte only
  };
  for (const Case& c : cases) {
    port_out8(PIT_COMMAND_PORT, c.command);
    for (uint8_t b : c.bytes) port_out8(PIT_CHANNEL0_PORT, b);
    EXPECT_EQ(pit_divisor(0), c.divisor) << int(c.command);
    EXPECT_EQ(pit_channel0_period(), c.divisor * NS_PER_S / PIT_INPUT_HZ);
  }
}

TEST(Timer, ReprogrammingRestartsTheCount) {
  TestMachine m;
  g_ticks = Ticks{};
  vector_set(0x08, register_native(counting_timer));
  program_channel0(1193);  // about 1 ms
  delay(10);
  uint64_t before = g_ticks.count;
  Nanos reload = clock_now();
  program_channel0(11932);  // about 10 ms
  Nanos loaded = clock_now();
  delay(25);
  EXPECT_EQ(g_ticks.count - before, 2u);
  EXPECT_EQ(g_ticks.last, tick_time(loaded, 2, 11932));
  EXPECT_GT(loaded, reload);
}

TEST(Pic, MaskAndInterruptFlagHoldOneRequest) {
  TestMachine m;
  g_ticks = Ticks{};
  vector_set(0x08, register_native(counting_timer));
  program_channel0(1193);
  port_out8(PIC_MASK_PORT, 0x01);
  delay(20);
  EXPECT_EQ(g_ticks.count, 0u);
  port_out8(PIC_MASK_PORT, 0x00);  // the held request comes at once, only one
  EXPECT_EQ(g_ticks.count, 1u);
  cpu_cli();
  delay(20);
  EXPECT_EQ(g_ticks.count, 1u);
  cpu_sti();
  EXPECT_EQ(g_ticks.count, 2u);
  bool was = cpu_save_and_disable();
  EXPECT_TRUE(was);
  delay(5);
  cpu_restore(was);
  EXPECT_EQ(g_ticks.count, 3u);
}

TEST(Pic, PollsRightAfterAHandlerDoNotWaitForTheNextEvent) {
  // A wait loop ends on what the timer handler changed, and the program
  // polls again a few steps later: those polls must not sleep until the
  // next tick, 55 ms away.
  TestMachine m;
  g_ticks = Ticks{};
  vector_set(0x08, register_native(counting_timer));
  while (g_ticks.count == 0) poll_point();
  const Nanos handled = g_ticks.last;
  for (int step = 0; step < 3; ++step) poll_point();
  EXPECT_LT(clock_now() - handled, 10 * NS_PER_US);
  EXPECT_EQ(g_ticks.count, 1u);
  // A longer run of polls is a wait again, and jumps to the next tick.
  for (int poll = 0; poll < 10 && g_ticks.count == 1; ++poll) poll_point();
  EXPECT_EQ(g_ticks.count, 2u);
}

TEST(Pic, InServiceLineBlocksItselfUntilAcknowledged) {
  TestMachine m;
  g_ticks = Ticks{};
  g_ticks.acknowledge = false;
  vector_set(0x08, register_native(counting_timer));
  program_channel0(1193);
  delay(20);
  EXPECT_EQ(g_ticks.count, 1u);
  EXPECT_EQ(pic_in_service(), 0x01);
  g_ticks.acknowledge = true;
  port_out8(PIC_COMMAND_PORT, PIC_EOI);
  EXPECT_EQ(pic_in_service(), 0x00);
  delay(20);
  EXPECT_GE(g_ticks.count, 20u);
}

TEST(Pic, PriorityAgainstTheLineInService) {
  TestMachine m;
  g_ticks = Ticks{};
  port_out8(PIC_MASK_PORT, 0x01);  // keep the timer out of it
  vector_set(0x08 + 3, register_native(line_handler<3>));
  vector_set(0x08 + 5, register_native(line_handler<5>));
  vector_set(0x08 + 1, register_native(line_handler<1>));
  pic_raise(3);
  safe_point();
  EXPECT_EQ(pic_in_service(), 0x08);
  pic_raise(5);  // lower priority than 3: waits
  safe_point();
  pic_raise(1);  // higher: comes through
  safe_point();
  EXPECT_EQ(g_ticks.order, (std::vector<int>{3, 1}));
  port_out8(PIC_COMMAND_PORT, PIC_EOI);  // ends 3; 5 follows
  safe_point();
  EXPECT_EQ(g_ticks.order, (std::vector<int>{3, 1, 5}));
  EXPECT_EQ(pic_in_service(), 0x00);
}

TEST(Vectors, NativeHandlersHaveStableFarAddresses) {
  TestMachine m;
  FarPtr a = register_native(line_handler<1>);
  EXPECT_EQ(register_native(line_handler<1>), a);
  EXPECT_NE(register_native(line_handler<5>), a);
  vector_set(0x60, a);
  EXPECT_EQ(vector_get(0x60), a);
  // The table is real memory at 0000:0000.
  EXPECT_EQ(mem_read16(FarPtr{0, 0x60 * 4}), a.offset);
  EXPECT_EQ(mem_read16(FarPtr{0, 0x60 * 4 + 2}), a.segment);
  g_ticks = Ticks{};
  CpuRegs regs;
  raise_interrupt(0x60, regs);
  call_far(FarPtr{0x1234, 0x5678}, regs);  // nothing behind it: ignored
  EXPECT_EQ(g_ticks.order, (std::vector<int>{1}));
}
