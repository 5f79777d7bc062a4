#include <gtest/gtest.h>

#include "platform/machine/far_ptr.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "tests/support/test_machine.h"

TEST(FarPtr, NormaliseAndAddCrossSegments) {
  struct Case {
    FarPtr p;
    uint32_t add;
    FarPtr want;
  } cases[] = {
      {{0x1234, 0x0005}, 0, {0x1234, 0x0005}},
      {{0x1000, 0xFFFF}, 1, {0x2000, 0x0000}},        // across a 64 KB boundary
      {{0x1000, 0x0010}, 0x30000, {0x4001, 0x0000}},  // several segments on
      {{0x0000, 0xFFF3}, 0, {0x0FFF, 0x0003}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(far_add(c.p, c.add), c.want) << c.p.segment << ":" << c.p.offset << " + " << c.add;
    EXPECT_EQ(linear_address(far_add(c.p, c.add)), linear_address(c.p) + c.add);
  }
  EXPECT_EQ(normalise(FarPtr{0x1000, 0x1234}), (FarPtr{0x1123, 0x0004}));
  // An 8086 wraps at one megabyte.
  EXPECT_EQ(linear_address(FarPtr{0xFFFF, 0x0010}), 0u);
}

TEST(Memory, WordsAndCopiesFollowLinearAddresses) {
  TestMachine m;
  mem_write16(FarPtr{0x2000, 0xFFFF}, 0xBEEF);  // straddles the segment end
  EXPECT_EQ(mem_read8(FarPtr{0x2000, 0xFFFF}), 0xEF);
  EXPECT_EQ(mem_read8(FarPtr{0x3000, 0x0000}), 0xBE);
  const char text[] = "across";
  mem_copy_in(FarPtr{0x2FFF, 0x000D}, text, sizeof text);
  char back[sizeof text] = {};
  mem_copy_out(back, normalise(FarPtr{0x2FFF, 0x000D}), sizeof text);
  EXPECT_STREQ(back, text);
  // A fill that would run past the megabyte stops at its end.
  mem_fill(FarPtr{0xFFFF, 0x000E}, 0xAA, 100);
  EXPECT_EQ(*mem_linear(MEMORY_SIZE - 1), 0xAA);
  EXPECT_EQ(*mem_linear(0), mem_read8(FarPtr{0, 0}));
}

TEST(Heap, BlocksBeyond64KBAreParagraphAlignedAndAccounted) {
  TestMachine m(600);
  EXPECT_EQ(heap_free_bytes(), 600u * 1024);
  FarPtr big = heap_alloc(200000);
  ASSERT_FALSE(big.is_null());
  EXPECT_EQ(big.offset, 0);
  EXPECT_LE(linear_address(big) + 200000, 0xA0000u);   // below the video memory
  EXPECT_EQ(heap_free_bytes(), 600u * 1024 - 200000);  // 200000 is a whole number of paragraphs
  FarPtr odd = heap_alloc(1);
  EXPECT_EQ(heap_free_bytes(), 600u * 1024 - 200000 - 16);
  // The blocks do not overlap.
  EXPECT_TRUE(linear_address(odd) >= linear_address(big) + 200000 ||
              linear_address(odd) + 16 <= linear_address(big));
  heap_free(big);
  heap_free(odd);
  EXPECT_EQ(heap_free_bytes(), 600u * 1024);
  EXPECT_EQ(heap_largest_block(), 600u * 1024);  // freed neighbours merge again
}

TEST(Heap, FirstFitReusesAHoleAndRefusesWhatDoesNotFit) {
  TestMachine m(100);
  FarPtr a = heap_alloc(10000), b = heap_alloc(10000), c = heap_alloc(10000);
  ASSERT_FALSE(c.is_null());
  heap_free(b);
  FarPtr d = heap_alloc(5000);
  EXPECT_EQ(d, b);  // the first hole big enough
  EXPECT_TRUE(heap_alloc(0).is_null());
  EXPECT_TRUE(heap_alloc(heap_largest_block() + 1).is_null());
  uint32_t before = heap_free_bytes();
  heap_free(FarPtr{0x1234, 0x0008});  // not a block
  heap_free(NULL_FAR);
  EXPECT_EQ(heap_free_bytes(), before);
  heap_free(a);
  heap_free(a);  // twice: the second is ignored
  EXPECT_EQ(heap_free_bytes(), before + 10000 / 16 * 16);
}

TEST(Heap, OverrunningABlockCannotCorruptTheHeap) {
  TestMachine m(64);
  FarPtr a = heap_alloc(1000);
  FarPtr b = heap_alloc(1000);
  mem_fill(a, 0xFF, 4000);  // far past the end of a, over b
  heap_free(a);
  heap_free(b);
  EXPECT_EQ(heap_free_bytes(), 64u * 1024);
  EXPECT_EQ(heap_largest_block(), 64u * 1024);
}

TEST(Heap, StaticDataLiesBelowTheHeapAndIsNotFree) {
  TestMachine m(600);
  uint32_t before = heap_free_bytes();
  FarPtr s = static_alloc(4096);
  ASSERT_FALSE(s.is_null());
  EXPECT_EQ(heap_free_bytes(), before);
  FarPtr h = heap_alloc(600 * 1024);  // the whole heap is still there
  ASSERT_FALSE(h.is_null());
  EXPECT_LE(linear_address(s) + 4096, linear_address(h));
  EXPECT_GE(linear_address(s), 0x500u);              // clear of the vectors and the BIOS data
  EXPECT_TRUE(static_alloc(0xFFFFFFF8u).is_null());  // no wrap-around in the size
  EXPECT_TRUE(heap_alloc(0xFFFFFFF8u).is_null());
}
