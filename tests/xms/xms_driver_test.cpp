// The extended memory driver through its DOS interface: the multiplex
// interrupt, then far calls with the function number in AH.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/machine/cpu.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "platform/machine/vectors.h"
#include "platform/xms/xms.h"
#include "platform/xms/xms_internal.h"
#include "tests/support/test_machine.h"

namespace {

constexpr uint16_t DRIVER_KB = 1024;
constexpr uint16_t OK = 1;

FarPtr driver_entry() {
  CpuRegs regs;
  regs.ax = XMS_INSTALLED_CHECK;
  raise_interrupt(XMS_MULTIPLEX_VECTOR, regs);
  if (regs.al() != XMS_INSTALLED) return NULL_FAR;
  regs = CpuRegs{};
  regs.ax = XMS_GET_ENTRY;
  raise_interrupt(XMS_MULTIPLEX_VECTOR, regs);
  return FarPtr{regs.es, regs.bx};
}

// A far address as a move record holds it: offset word first.
uint32_t far_offset(FarPtr p) { return static_cast<uint32_t>(p.segment) << 16 | p.offset; }

class XmsDriver : public ::testing::Test {
 protected:
  explicit XmsDriver(uint32_t kb = DRIVER_KB) : machine_(600, TestXms{true, kb}) {
    entry_ = driver_entry();
    record_ = heap_alloc(XMS_MOVE_RECORD_SIZE);
    buffer_ = heap_alloc(BUFFER_SIZE);
  }

  CpuRegs call(uint8_t function, uint16_t dx = 0, uint16_t bx = 0) {
    CpuRegs regs;
    regs.set_ah(function);
    regs.dx = dx;
    regs.bx = bx;
    regs.ds = record_.segment;
    regs.si = record_.offset;
    call_far(entry_, regs);
    return regs;
  }

  uint16_t allocate(uint16_t kb) {
    CpuRegs r = call(XMS_ALLOCATE, kb);
    EXPECT_EQ(r.ax, OK) << "allocate " << kb << " KB: error " << int{r.bl()};
    return r.dx;
  }

  void write_record(uint32_t length, uint16_t source_handle, uint32_t source_offset,
                    uint16_t dest_handle, uint32_t dest_offset) {
    mem_write32(far_add(record_, XMS_MOVE_LENGTH_AT), length);
    mem_write16(far_add(record_, XMS_MOVE_SOURCE_HANDLE_AT), source_handle);
    mem_write32(far_add(record_, XMS_MOVE_SOURCE_OFFSET_AT), source_offset);
    mem_write16(far_add(record_, XMS_MOVE_DEST_HANDLE_AT), dest_handle);
    mem_write32(far_add(record_, XMS_MOVE_DEST_OFFSET_AT), dest_offset);
  }

  // 0 when the move was done, else the driver's error code.
  uint8_t move(uint32_t length, uint16_t source_handle, uint32_t source_offset,
               uint16_t dest_handle, uint32_t dest_offset) {
    write_record(length, source_handle, source_offset, dest_handle, dest_offset);
    CpuRegs r = call(XMS_MOVE);
    return r.ax == OK ? 0 : r.bl();
  }

  // Fills a block with a pattern of its own through the conventional buffer.
  void fill_block(uint16_t handle, uint32_t bytes, uint8_t seed) {
    std::vector<uint8_t> pattern(bytes);
    for (uint32_t i = 0; i < bytes; ++i) pattern[i] = static_cast<uint8_t>(seed + i * 7);
    mem_copy_in(buffer_, pattern.data(), bytes);
    ASSERT_EQ(move(bytes, 0, far_offset(buffer_), handle, 0), 0);
  }

  static std::vector<uint8_t> block_bytes(uint16_t handle) {
    const xms_internal::XmsBlock* b = xms_internal::blocks_find(handle);
    if (b == nullptr) return {};
    const uint8_t* data = xms_internal::block_data(*b);
    return std::vector<uint8_t>(data, data + xms_internal::block_size(*b));
  }

  static std::vector<uint8_t> whole_memory() {
    std::vector<uint8_t> bytes(MEMORY_SIZE);
    mem_copy_out(bytes.data(), FarPtr{0, 0}, MEMORY_SIZE);
    return bytes;
  }

  static constexpr uint32_t BUFFER_SIZE = 8192;
  TestMachine machine_;
  FarPtr entry_ = NULL_FAR;
  FarPtr record_ = NULL_FAR;
  FarPtr buffer_ = NULL_FAR;
};

TEST(XmsInstallation, MultiplexAnswersOnlyWithADriver) {
  {
    TestMachine machine(600, TestXms{true, 64});
    EXPECT_FALSE(driver_entry().is_null());
    // Other multiplex questions pass by untouched.
    CpuRegs other;
    other.ax = 0x1600;
    raise_interrupt(XMS_MULTIPLEX_VECTOR, other);
    EXPECT_EQ(other.ax, 0x1600);
  }
  {
    TestMachine machine(600, NO_XMS);
    CpuRegs regs;
    regs.ax = XMS_INSTALLED_CHECK;
    raise_interrupt(XMS_MULTIPLEX_VECTOR, regs);
    EXPECT_NE(regs.al(), XMS_INSTALLED);
  }
}

TEST_F(XmsDriver, VersionAndFreeMemory) {
  CpuRegs v = call(XMS_GET_VERSION);
  EXPECT_EQ(v.ax, XMS_VERSION_BCD);
  EXPECT_EQ(v.dx, 0);  // no high memory area

  CpuRegs f = call(XMS_QUERY_FREE);
  EXPECT_EQ(f.ax, DRIVER_KB);
  EXPECT_EQ(f.dx, DRIVER_KB);

  // A freed block in the middle: the total counts it, the largest does not
  // join it to the space beyond.
  const uint16_t a = allocate(100);
  const uint16_t b = allocate(200);
  allocate(300);
  ASSERT_EQ(call(XMS_FREE, b).ax, OK);
  f = call(XMS_QUERY_FREE);
  EXPECT_EQ(f.dx, DRIVER_KB - 400);
  EXPECT_EQ(f.ax, DRIVER_KB - 600);
  // First fit: a block that fits the hole goes there, so the rest stays whole.
  allocate(150);
  f = call(XMS_QUERY_FREE);
  EXPECT_EQ(f.dx, DRIVER_KB - 550);
  EXPECT_EQ(f.ax, DRIVER_KB - 600);
  ASSERT_EQ(call(XMS_FREE, a).ax, OK);
}

TEST(XmsSizes, TheMostAndNothing) {
  {
    TestMachine machine(600, TestXms{true, XMS_MAX_KB});
    CpuRegs regs;
    regs.set_ah(XMS_QUERY_FREE);
    call_far(driver_entry(), regs);
    EXPECT_EQ(regs.dx, XMS_MAX_KB);
    EXPECT_EQ(regs.ax, XMS_MAX_KB);
  }
  {
    // A driver with nothing free answers AX = 0 with the reason in BL, and
    // still hands out blocks of 0 KB.
    TestMachine machine(600, TestXms{true, 0});
    CpuRegs regs;
    regs.set_ah(XMS_QUERY_FREE);
    call_far(driver_entry(), regs);
    EXPECT_EQ(regs.ax, 0);
    EXPECT_EQ(regs.dx, 0);
    EXPECT_EQ(regs.bl(), XMS_ERROR_OUT_OF_MEMORY);
    regs = CpuRegs{};
    regs.set_ah(XMS_ALLOCATE);
    regs.dx = 1;
    call_far(driver_entry(), regs);
    EXPECT_EQ(regs.ax, 0);
    EXPECT_EQ(regs.bl(), XMS_ERROR_OUT_OF_MEMORY);
  }
}

TEST_F(XmsDriver, AllocationsThatFailChangeNothing) {
  const uint16_t a = allocate(DRIVER_KB - 10);
  CpuRegs r = call(XMS_ALLOCATE, 11);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.bl(), XMS_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(call(XMS_QUERY_FREE).dx, 10);
  EXPECT_NE(allocate(10), a);
  EXPECT_EQ(call(XMS_QUERY_FREE).dx, 0);
}

TEST_F(XmsDriver, BadHandlesAndFreeingTwice) {
  const uint16_t a = allocate(4);
  ASSERT_NE(a, 0);
  ASSERT_EQ(call(XMS_FREE, a).ax, OK);
  const uint16_t never_given = 0x7777;
  for (uint16_t handle : {a, uint16_t{0}, never_given, uint16_t{0xFFFF}}) {
    for (uint8_t function : {XMS_FREE, XMS_LOCK, XMS_UNLOCK, XMS_HANDLE_INFO}) {
      CpuRegs r = call(function, handle);
      EXPECT_EQ(r.ax, 0) << int{function} << " handle " << handle;
      EXPECT_EQ(r.bl(), XMS_ERROR_INVALID_HANDLE) << int{function} << " handle " << handle;
    }
    CpuRegs r = call(XMS_REALLOCATE, handle, 1);
    EXPECT_EQ(r.bl(), XMS_ERROR_INVALID_HANDLE) << handle;
  }
  EXPECT_EQ(call(XMS_QUERY_FREE).dx, DRIVER_KB);
}

TEST_F(XmsDriver, RunningOutOfHandles) {
  std::vector<uint16_t> handles;
  for (uint32_t i = 0; i < XMS_HANDLE_COUNT; ++i) handles.push_back(allocate(0));
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
  EXPECT_EQ(handles.front(), 1);  // 0 stands for conventional memory

  CpuRegs r = call(XMS_ALLOCATE, 1);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.bl(), XMS_ERROR_OUT_OF_HANDLES);
  EXPECT_EQ(call(XMS_QUERY_FREE).dx, DRIVER_KB);
  CpuRegs info = call(XMS_HANDLE_INFO, handles[5]);
  EXPECT_EQ(info.ax, OK);
  EXPECT_EQ(info.bl(), 0);  // free handles

  // One freed handle is one more block.
  ASSERT_EQ(call(XMS_FREE, handles[5]).ax, OK);
  EXPECT_EQ(call(XMS_HANDLE_INFO, handles[6]).bl(), 1);
  EXPECT_EQ(allocate(1), handles[5]);
}

TEST_F(XmsDriver, LocksHoldBlocksInPlace) {
  const uint16_t a = allocate(8);
  const uint16_t b = allocate(8);
  CpuRegs la = call(XMS_LOCK, a);
  CpuRegs lb = call(XMS_LOCK, b);
  ASSERT_EQ(la.ax, OK);
  ASSERT_EQ(lb.ax, OK);
  const uint32_t address_a = static_cast<uint32_t>(la.dx) << 16 | la.bx;
  const uint32_t address_b = static_cast<uint32_t>(lb.dx) << 16 | lb.bx;
  EXPECT_GE(address_a, MEMORY_SIZE);  // above the first megabyte
  EXPECT_EQ(address_b - address_a, 8u * 1024);

  EXPECT_EQ(call(XMS_HANDLE_INFO, a).bh(), 1);  // lock count
  EXPECT_EQ(call(XMS_HANDLE_INFO, a).dx, 8);    // size in KB
  EXPECT_EQ(call(XMS_FREE, a).bl(), XMS_ERROR_BLOCK_LOCKED);
  EXPECT_EQ(call(XMS_REALLOCATE, a, 16).bl(), XMS_ERROR_BLOCK_LOCKED);
  EXPECT_EQ(call(XMS_UNLOCK, a).ax, OK);
  EXPECT_EQ(call(XMS_UNLOCK, a).bl(), XMS_ERROR_BLOCK_NOT_LOCKED);
  EXPECT_EQ(call(XMS_FREE, a).ax, OK);

  for (int i = 1; i < 255; ++i) ASSERT_EQ(call(XMS_LOCK, b).ax, OK) << i;
  EXPECT_EQ(call(XMS_LOCK, b).bl(), XMS_ERROR_LOCK_OVERFLOW);
  EXPECT_EQ(call(XMS_HANDLE_INFO, b).bh(), 255);
}

TEST_F(XmsDriver, ReallocationKeepsTheContents) {
  const uint16_t a = allocate(2);
  const uint16_t fence = allocate(1);  // a is hemmed in: growing moves it
  fill_block(a, 2048, 3);
  const std::vector<uint8_t> before = block_bytes(a);

  ASSERT_EQ(call(XMS_REALLOCATE, a, 6).ax, OK);
  EXPECT_EQ(call(XMS_HANDLE_INFO, a).dx, 6);
  std::vector<uint8_t> after = block_bytes(a);
  ASSERT_EQ(after.size(), 6u * 1024);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
  EXPECT_EQ(call(XMS_QUERY_FREE).dx, DRIVER_KB - 7);

  ASSERT_EQ(call(XMS_REALLOCATE, a, 1).ax, OK);
  after = block_bytes(a);
  ASSERT_EQ(after.size(), 1024u);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin()));

  CpuRegs r = call(XMS_REALLOCATE, a, DRIVER_KB);
  EXPECT_EQ(r.bl(), XMS_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(block_bytes(a).size(), 1024u);
  EXPECT_EQ(call(XMS_QUERY_FREE).dx, DRIVER_KB - 2);
  EXPECT_EQ(call(XMS_HANDLE_INFO, fence).ax, OK);
}

TEST_F(XmsDriver, OtherFunctionsAreNotImplemented) {
  for (int function : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x88, 0xFF}) {
    CpuRegs r = call(static_cast<uint8_t>(function));
    EXPECT_EQ(r.ax, 0) << function;
    EXPECT_EQ(r.bl(), XMS_ERROR_NOT_IMPLEMENTED) << function;
  }
}

TEST_F(XmsDriver, MovesBetweenBlocksAndConventionalMemory) {
  const uint16_t a = allocate(4);
  const uint16_t b = allocate(2);
  const uint16_t c = allocate(1);
  fill_block(a, 4096, 1);
  fill_block(c, 1024, 99);
  const std::vector<uint8_t> a_bytes = block_bytes(a);
  const std::vector<uint8_t> c_bytes = block_bytes(c);

  // Out to conventional memory and back, whole.
  mem_fill(buffer_, 0, BUFFER_SIZE);
  ASSERT_EQ(move(4096, a, 0, 0, far_offset(buffer_)), 0);
  std::vector<uint8_t> seen(4096);
  mem_copy_out(seen.data(), buffer_, 4096);
  EXPECT_EQ(seen, a_bytes);

  // Block to block, at offsets, up to the last byte of b: its neighbours keep theirs.
  ASSERT_EQ(move(2048, a, 1024, b, 0), 0);
  ASSERT_EQ(move(2, a, 0, b, 2046), 0);
  std::vector<uint8_t> expected(a_bytes.begin() + 1024, a_bytes.begin() + 3072);
  expected[2046] = a_bytes[0];
  expected[2047] = a_bytes[1];
  EXPECT_EQ(block_bytes(b), expected);
  EXPECT_EQ(block_bytes(a), a_bytes);
  EXPECT_EQ(block_bytes(c), c_bytes);

  // A segment:offset that is not normalised is the same linear address.
  const FarPtr odd_form{static_cast<uint16_t>(buffer_.segment - 1), 16};
  ASSERT_EQ(move(4, 0, far_offset(odd_form), c, 0), 0);
  EXPECT_TRUE(std::equal(seen.begin(), seen.begin() + 4, block_bytes(c).begin()));

  // The last two bytes of the megabyte are conventional memory too.
  ASSERT_EQ(move(2, c, 0, 0, far_offset(FarPtr{0xF000, 0xFFFE})), 0);
  EXPECT_EQ(mem_read8(FarPtr{0xFFFF, 0x000F}), block_bytes(c)[1]);

  // Conventional to conventional; a length of 0 does nothing and succeeds.
  ASSERT_EQ(move(16, 0, far_offset(buffer_), 0, far_offset(far_add(buffer_, 4096))), 0);
  EXPECT_EQ(mem_read8(far_add(buffer_, 4096 + 15)), seen[15]);
  write_record(0, a, 4096, 0, far_offset(FarPtr{0xFFFF, 0x0010}));
  const std::vector<uint8_t> memory = whole_memory();
  EXPECT_EQ(call(XMS_MOVE).ax, OK);
  EXPECT_EQ(whole_memory(), memory);
}

TEST_F(XmsDriver, RefusedMovesTouchNothing) {
  const uint16_t a = allocate(4);
  const uint16_t b = allocate(2);
  const uint16_t freed = allocate(1);
  ASSERT_EQ(call(XMS_FREE, freed).ax, OK);
  fill_block(a, 4096, 5);
  fill_block(b, 2048, 77);
  const uint32_t conv = far_offset(buffer_);
  const uint32_t past_megabyte = far_offset(FarPtr{0xFFFF, 0x0010});  // linear 100000h
  const uint32_t last_byte = far_offset(FarPtr{0xFFFF, 0x000F});

  const struct {
    const char* what;
    uint32_t length;
    uint16_t source_handle;
    uint32_t source_offset;
    uint16_t dest_handle;
    uint32_t dest_offset;
    uint8_t error;
  } cases[] = {
      {"odd length", 3, 0, conv, a, 0, XMS_ERROR_INVALID_LENGTH},
      {"odd length, out", 4095, a, 0, 0, conv, XMS_ERROR_INVALID_LENGTH},
      {"past the end of the destination", 4098, 0, conv, a, 0, XMS_ERROR_INVALID_LENGTH},
      {"ends past the destination", 4, 0, conv, a, 4094, XMS_ERROR_INVALID_LENGTH},
      {"past the end of the source", 2050, b, 0, a, 0, XMS_ERROR_INVALID_LENGTH},
      {"source offset at the end", 2, b, 2048, a, 0, XMS_ERROR_INVALID_SOURCE_OFFSET},
      {"source offset beyond", 2, a, 0x10000000, b, 0, XMS_ERROR_INVALID_SOURCE_OFFSET},
      {"destination offset beyond", 2, a, 0, b, 0xFFFFFFFE, XMS_ERROR_INVALID_DEST_OFFSET},
      {"huge even length", 0xFFFFFFFE, a, 0, b, 0, XMS_ERROR_INVALID_LENGTH},
      {"source never given", 2, 0x7777, 0, a, 0, XMS_ERROR_INVALID_SOURCE_HANDLE},
      {"source freed", 2, freed, 0, a, 0, XMS_ERROR_INVALID_SOURCE_HANDLE},
      {"destination freed", 2, a, 0, freed, 0, XMS_ERROR_INVALID_DEST_HANDLE},
      {"destination never given", 2, 0, conv, 0xFFFF, 0, XMS_ERROR_INVALID_DEST_HANDLE},
      {"conventional past the megabyte", 2, 0, past_megabyte, a, 0,
       XMS_ERROR_INVALID_SOURCE_OFFSET},
      {"into memory past the megabyte", 2, a, 0, 0, past_megabyte, XMS_ERROR_INVALID_DEST_OFFSET},
      {"across the end of the megabyte", 2, a, 0, 0, last_byte, XMS_ERROR_INVALID_LENGTH},
  };
  for (const auto& c : cases) {
    write_record(c.length, c.source_handle, c.source_offset, c.dest_handle, c.dest_offset);
    const std::vector<uint8_t> memory = whole_memory();
    const std::vector<uint8_t> a_bytes = block_bytes(a);
    const std::vector<uint8_t> b_bytes = block_bytes(b);
    CpuRegs r = call(XMS_MOVE);
    EXPECT_EQ(r.ax, 0) << c.what;
    EXPECT_EQ(r.bl(), c.error) << c.what;
    EXPECT_EQ(whole_memory(), memory) << c.what;
    EXPECT_EQ(block_bytes(a), a_bytes) << c.what;
    EXPECT_EQ(block_bytes(b), b_bytes) << c.what;
  }
}

TEST_F(XmsDriver, ARecordAtTheTopOfTheMegabyteWrapsAsOnAnEightySix) {
  const uint16_t a = allocate(1);
  fill_block(a, 1024, 40);
  // Its fields run past FFFF:FFFF; they are read where the machine's own
  // accesses find them, below, and nothing beyond the megabyte is read.
  record_ = FarPtr{0xFFFF, 0xFFF8};
  ASSERT_EQ(move(8, a, 0, 0, far_offset(buffer_)), 0);
  std::vector<uint8_t> seen(8);
  mem_copy_out(seen.data(), buffer_, 8);
  EXPECT_TRUE(std::equal(seen.begin(), seen.end(), block_bytes(a).begin()));
}

TEST(XmsBoot, AFreshMachineHasEveryBlockBack) {
  uint16_t handle = 0;
  {
    TestMachine machine(600, TestXms{true, 256});
    CpuRegs regs;
    regs.set_ah(XMS_ALLOCATE);
    regs.dx = 200;
    call_far(driver_entry(), regs);
    ASSERT_EQ(regs.ax, OK);
    handle = regs.dx;
  }
  TestMachine machine(600, TestXms{true, 256});
  CpuRegs regs;
  regs.set_ah(XMS_QUERY_FREE);
  call_far(driver_entry(), regs);
  EXPECT_EQ(regs.dx, 256);
  regs = CpuRegs{};
  regs.set_ah(XMS_HANDLE_INFO);
  regs.dx = handle;
  call_far(driver_entry(), regs);
  EXPECT_EQ(regs.bl(), XMS_ERROR_INVALID_HANDLE);
}

}  // namespace
