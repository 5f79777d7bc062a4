// The platform's observers of port writes and of memory writes, which tests
// and benchmarks use to see what a program does to the hardware.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/devices/vga.h"
#include "platform/machine/clock.h"
#include "platform/machine/memory.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"
#include "tests/support/test_machine.h"

namespace {

// Whole records are compared, so one vector comparison checks port, value, time, order and the
// place of each call relative to the device.
struct PortWrite {
  uint16_t port;
  uint8_t value;
  Nanos at;
  size_t device_writes_before;  // how many writes the device had seen by then
  friend bool operator==(const PortWrite&, const PortWrite&) = default;
};

// The observer and the port handlers reach these without a context pointer, so they are globals,
// and the fixture resets both before each test.
std::vector<PortWrite> port_writes;
size_t device_writes = 0;

// Copies the device's count at the moment of the call. If the device were served before the
// observer, the count stored for its first write would be 1 instead of 0.
void record_port(void*, uint16_t port, uint8_t value, Nanos at) {
  port_writes.push_back({port, value, at, device_writes});
}

constexpr uint16_t SPY_PORT = 0x300;
constexpr uint16_t UNCLAIMED_PORT = 0x301;

class PortObserver : public ::testing::Test {
 protected:
  // The member machine_ is already built when this body runs, so the port is claimed on the
  // machine the test will use.
  PortObserver() {
    port_writes.clear();
    device_writes = 0;
    PortHandlers spy;
    spy.write = [](void*, uint16_t, uint8_t) { ++device_writes; };
    spy.read = [](void*, uint16_t) -> uint8_t { return 0x5A; };
    port_claim(SPY_PORT, spy);
  }
  // The body runs before machine_ is destroyed, and keeps an observer set by one test from
  // recording in the next.
  ~PortObserver() override { ports_observe_writes(nullptr, nullptr); }
  TestMachine machine_;
};

TEST_F(PortObserver, SeesEveryWriteInOrderWithItsTimeBeforeTheDevice) {
  ports_observe_writes(record_port, nullptr);
  port_out8(SPY_PORT, 1);
  // Read after the write has returned and compared with the observer's stamp, so the clock must
  // not move between the observer's call and the return.
  const Nanos first = clock_now();
  port_out8(UNCLAIMED_PORT, 2);
  const Nanos second = clock_now();
  EXPECT_EQ(port_in8(SPY_PORT), 0x5A);
  port_out8(SPY_PORT, 3);
  const Nanos third = clock_now();
  // The last field runs 0, 1, 1: the spy has seen nothing before the first write and one write
  // before the second. The unclaimed port does not reach the spy, so the count is still 1 before
  // the third.
  const std::vector<PortWrite> expected{
      {SPY_PORT, 1, first, 0}, {UNCLAIMED_PORT, 2, second, 1}, {SPY_PORT, 3, third, 1}};
  EXPECT_EQ(port_writes, expected) << "reads are not writes; a port nobody claims is still seen";
  EXPECT_EQ(device_writes, 2u);
}

TEST_F(PortObserver, StopsWhenClearedAndAtTheNextBoot) {
  int context = 0;
  ports_observe_writes([](void* c, uint16_t, uint8_t, Nanos) { ++*static_cast<int*>(c); },
                       &context);
  port_out8(SPY_PORT, 1);
  ports_observe_writes(nullptr, nullptr);
  port_out8(SPY_PORT, 2);
  EXPECT_EQ(context, 1);

  ports_observe_writes([](void* c, uint16_t, uint8_t, Nanos) { ++*static_cast<int*>(c); },
                       &context);
  // Built while the fixture's machine still exists, so it is the start of the new machine, not the
  // end of the old one, that must drop the observer.
  TestMachine fresh;
  port_out8(VGA_DAC_WRITE_INDEX_PORT, 0);
  EXPECT_EQ(context, 1) << "a new machine starts with no observer";
}

// The BIOS programs the DAC as a real one does, so the observer sees it.
TEST_F(PortObserver, BiosDacServiceWritesTheDacPorts) {
  ports_observe_writes(record_port, nullptr);
  // One index write is followed by red, green and blue on the data port. The 70 reaches the port
  // whole, and only the stored colour is cut: 70 & 0x3F is 6.
  bios_set_dac_register(5, 10, 20, 70);
  // Stops the test here on a wrong count, since the lines below index four records.
  ASSERT_EQ(port_writes.size(), 4u);
  EXPECT_EQ(port_writes[0].port, VGA_DAC_WRITE_INDEX_PORT);
  EXPECT_EQ(port_writes[0].value, 5);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(port_writes[i].port, VGA_DAC_DATA_PORT) << i;
  EXPECT_EQ(port_writes[1].value, 10);
  EXPECT_EQ(port_writes[2].value, 20);
  EXPECT_EQ(port_writes[3].value, 70);
  const DacColour& c = vga_state().dac[5];
  EXPECT_EQ(c.r, 10);
  EXPECT_EQ(c.g, 20);
  EXPECT_EQ(c.b, 70 & 0x3F) << "the DAC keeps six bits";
}

struct MemoryWrite {
  uint32_t linear, length;
  uint8_t first_byte;  // as the observer finds it: the write has happened
  Nanos at;
  friend bool operator==(const MemoryWrite&, const MemoryWrite&) = default;
};

std::vector<MemoryWrite> memory_writes;

// Reads the byte back from memory instead of taking it from the caller, which is how the test
// shows that the write was done before the observer was told.
void record_memory(void*, uint32_t linear, uint32_t length, Nanos at) {
  memory_writes.push_back({linear, length, *mem_linear(linear), at});
}

// A watched range of 16 bytes from 0x12340, and writes on and off its edges.
constexpr uint32_t WATCHED = 0x12340;
// The range runs from 0x12340 to 0x1234F, so WATCHED + 16 is the first byte outside it.
constexpr uint32_t WATCHED_BYTES = 16;
constexpr FarPtr at_linear(uint32_t linear) { return far_from_linear(linear); }

TEST(MemoryObserver, SeesEveryKindOfWriteThatTouchesTheRangeAndNothingElse) {
  TestMachine machine;
  memory_writes.clear();
  mem_observe_writes(WATCHED, WATCHED_BYTES, record_memory, nullptr);
  // One time serves for all the expected records, so the memory calls below must not advance the
  // clock.
  const Nanos now = clock_now();
  const uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};

  mem_write8(at_linear(WATCHED - 1), 0x01);            // just before: not seen
  // Covers 0x1233F and 0x12340. The record gives the whole write, starting at WATCHED - 1 with
  // length 2, not just the part inside the range.
  mem_write16(at_linear(WATCHED - 1), 0x0202);         // its high byte is inside
  mem_write32(at_linear(WATCHED + 4), 0x03030303);     // inside
  mem_copy_in(at_linear(WATCHED + 14), bytes, 4);      // runs out of the range
  mem_fill(at_linear(WATCHED + WATCHED_BYTES), 9, 8);  // just after: not seen
  // Copies two of the 0x03 bytes from WATCHED + 4 to WATCHED + 8. Both places are watched, but
  // only the destination is written, so there is one record.
  mem_move(at_linear(WATCHED + 8), at_linear(WATCHED + 4), 2);
  mem_fill(at_linear(WATCHED - 8), 0x05, 0);  // nothing written
  char back[4];
  mem_copy_out(back, at_linear(WATCHED), sizeof back);  // a read
  EXPECT_EQ(mem_read8(at_linear(WATCHED)), 0x02);

  const std::vector<MemoryWrite> expected{
      {WATCHED - 1, 2, 0x02, now},
      {WATCHED + 4, 4, 0x03, now},
      {WATCHED + 14, 4, 0x11, now},
      {WATCHED + 8, 2, 0x03, now},
  };
  EXPECT_EQ(memory_writes, expected);
  mem_observe_writes(0, 0, nullptr, nullptr);
}

TEST(MemoryObserver, AWriteCutOffAtTheMegabyteIsToldAsItWasDone) {
  TestMachine machine;
  memory_writes.clear();
  mem_observe_writes(MEMORY_SIZE - 4, 4, record_memory, nullptr);
  // Only two bytes are left before the end of memory, so the record must say 2 and not the 100
  // asked for.
  mem_fill(at_linear(MEMORY_SIZE - 2), 0xAA, 100);
  ASSERT_EQ(memory_writes.size(), 1u);
  EXPECT_EQ(memory_writes[0].linear, MEMORY_SIZE - 2);
  EXPECT_EQ(memory_writes[0].length, 2u);
  mem_observe_writes(0, 0, nullptr, nullptr);
}

TEST(MemoryObserver, StopsWhenClearedAndAtTheNextBoot) {
  TestMachine machine;
  memory_writes.clear();
  mem_observe_writes(WATCHED, WATCHED_BYTES, record_memory, nullptr);
  mem_write8(at_linear(WATCHED), 1);
  mem_observe_writes(0, 0, nullptr, nullptr);
  mem_write8(at_linear(WATCHED), 2);
  EXPECT_EQ(memory_writes.size(), 1u);

  // Observes again so that the new machine has something to drop. The count must stay at the 1
  // left by the first half.
  mem_observe_writes(WATCHED, WATCHED_BYTES, record_memory, nullptr);
  TestMachine fresh;
  mem_write8(at_linear(WATCHED), 3);
  EXPECT_EQ(memory_writes.size(), 1u) << "a new machine starts with no observer";
}

}  // namespace
