/*
 * Drives the speaker through its port and timer channel 2, and checks the level changes it
 * reports. A sink appends each edge to a shared vector, which a test clears before it sets the
 * sink on a fresh machine. Machine time moves on with delay, so edge times can be compared with
 * the clock and with the timer's divisor.
 */
#include "platform/devices/speaker.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/devices/pit.h"
#include "platform/machine/clock.h"
#include "platform/machine/delay.h"
#include "platform/machine/ports.h"
#include "tests/support/test_machine.h"

namespace {
std::vector<SpeakerEdge> g_edges;
void collect(void*, SpeakerEdge e) { g_edges.push_back(e); }
}  // namespace

TEST(Speaker, DataBitEdgesAreStampedWithMachineTime) {
  TestMachine m;
  g_edges.clear();
  speaker_set_sink(collect, nullptr);
  port_out8(SPEAKER_PORT, 0x02);
  Nanos on = clock_now();
  // Moves the clock on, so that the two edges have different times.
  delay(1);
  port_out8(SPEAKER_PORT, 0x02);  // no change, no edge
  port_out8(SPEAKER_PORT, 0x00);
  Nanos off = clock_now();
  ASSERT_EQ(g_edges.size(), 2u);
  EXPECT_EQ(g_edges[0].time, on);
  EXPECT_TRUE(g_edges[0].level);
  EXPECT_EQ(g_edges[1].time, off);
  EXPECT_FALSE(g_edges[1].level);
  EXPECT_EQ(speaker_port_value() & 0x03, 0);
}

TEST(Speaker, GatedChannelTwoGivesASquareWave) {
  TestMachine m;
  g_edges.clear();
  speaker_set_sink(collect, nullptr);
  port_out8(PIT_COMMAND_PORT, 0xB6);  // channel 2, low/high, mode 3
  port_out8(PIT_CHANNEL2_PORT, 0xA9);
  // The low byte went first, so the divisor is 0x04A9, which is 1193.
  port_out8(PIT_CHANNEL2_PORT, 0x04);  // 1193: about 1 kHz
  port_out8(SPEAKER_PORT, 0x03);
  Nanos start = clock_now();
  delay(10);
  port_out8(SPEAKER_PORT, 0x00);
  // High for 597 clocks, low for 596, about ten periods.
  ASSERT_GE(g_edges.size(), 19u);
  EXPECT_TRUE(g_edges[0].level);
  EXPECT_EQ(g_edges[0].time, start);
  const Nanos half_high = 597 * NS_PER_S / PIT_INPUT_HZ;
  const Nanos period = 1193 * NS_PER_S / PIT_INPUT_HZ;
  // The last edge is left out because switching the port off makes it, not the timer. The
  // constants are rounded down to whole nanoseconds, so the tolerance grows by one for each
  // period: edge 3 is due at period + half_high, within 2 ns.
  for (size_t i = 1; i + 1 < g_edges.size(); ++i) {
    EXPECT_NE(g_edges[i].level, g_edges[i - 1].level);
    Nanos into = g_edges[i].time - start;
    Nanos expect = (i / 2) * period + (i % 2 == 1 ? half_high : 0);
    EXPECT_NEAR(static_cast<double>(into), static_cast<double>(expect),
                1.0 + static_cast<double>(i / 2))
        << i;
  }
  EXPECT_FALSE(g_edges.back().level);
  // Without the data bit the gated wave is not heard.
  g_edges.clear();
  port_out8(SPEAKER_PORT, 0x01);
  delay(10);
  port_out8(SPEAKER_PORT, 0x00);
  EXPECT_TRUE(g_edges.empty());
}

TEST(Speaker, PortReadsBackChannelTwoOutput) {
  TestMachine m;
  port_out8(PIT_COMMAND_PORT, 0xB6);
  port_out8(PIT_CHANNEL2_PORT, 0x00);
  port_out8(PIT_CHANNEL2_PORT, 0x10);  // 4096 clocks
  port_out8(SPEAKER_PORT, 0x01);
  // Bit 5 reads the channel's output, which is high for the first half of the period, even with
  // the data bit off.
  bool high = (port_in8(SPEAKER_PORT) & 0x20) != 0;
  EXPECT_TRUE(high);
  delay(2);  // past half the period (about 1.7 ms)
  EXPECT_EQ(port_in8(SPEAKER_PORT) & 0x20, 0);
  EXPECT_EQ(port_in8(SPEAKER_PORT) & 0x03, 0x01);
}
