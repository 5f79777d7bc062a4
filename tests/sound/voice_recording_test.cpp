/*
 * Runs recordings through voice_driver() into a marked buffer and checks the bytes left there, the
 * driver state and the DSP commands. A finished buffer holds a 6-byte header (type 1, a 24-bit
 * length, the time constant, a 0), then the samples, then a 0 end byte, so N bytes hold N - 7
 * samples. Each test fills the buffer first, starts a recording with record(), lets the clock run
 * until the recording ends or is stopped, and then reads the memory back.
 */
#include <gtest/gtest.h>

#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "tests/sound/card_sound_fixture.h"
#include "viewer/sound/voicedrv/driver_state.h"
#include "viewer/sound/voicedrv/voice_driver.h"

namespace {

using zmw::Bytes;

constexpr uint8_t UNTOUCHED = 0x5A;

class VoiceRecordingTest : public CardSoundTest {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs against a driver that did
  // not start.
  void SetUp() override {
    boot();
    ASSERT_EQ(start_driver(), INIT_OK);
  }
  // A buffer at `linear` filled with a byte recording never gives.
  static FarPtr buffer_at(uint32_t linear, uint32_t length) {
    const FarPtr at = far_from_linear(linear);
    // The 16 bytes past the end are marked too, so a write beyond `length` shows up.
    mem_fill(at, UNTOUCHED, length + 16);
    return at;
  }
  // Returns the driver's answer: the tests expect 0 for started, 1 for busy and 2 for refused.
  static uint16_t record(uint16_t rate, uint32_t length, FarPtr buffer) {
    return voice_driver(VD_INPUT,
                        VoiceDriverArgs{.value = rate, .length = length, .pointer = buffer});
  }
  // The length is stored low byte first: 995 is E3 03 00 in bytes 1 to 3.
  static uint32_t header_length(FarPtr buffer) {
    return mem_read8(far_add(buffer, 1)) | mem_read8(far_add(buffer, 2)) << 8 |
           mem_read8(far_add(buffer, 3)) << 16;
  }
};

TEST_F(VoiceRecordingTest, FullBufferHoldsOneSoundBlockAndItsEnd) {
  const FarPtr buffer = buffer_at(0x30000, 1000);
  ASSERT_EQ(record(8000, 1000, buffer), 0);
  EXPECT_EQ(status(), 0xFFFF);
  // The refused second request must leave the first one running; the timing and contents checked
  // below belong to the first.
  EXPECT_EQ(record(8000, 1000, buffer), 1);  // busy
  const Nanos start = clock_now();
  EXPECT_TRUE(run_until_stopped());
  // 993 samples at 8000 a second.
  EXPECT_NEAR(static_cast<double>(clock_now() - start), 993 * 125e3, 2 * 125e3);
  EXPECT_EQ(mem_read8(buffer), 1);
  // The length counts the 993 samples and the two bytes before them (4 and 5), but not the end
  // byte.
  EXPECT_EQ(header_length(buffer), 995u);
  // The time constant fits 256 - 1000000 / 8000 = 131.
  EXPECT_EQ(mem_read8(far_add(buffer, 4)), 131);
  EXPECT_EQ(mem_read8(far_add(buffer, 5)), 0);
  for (uint32_t i = 6; i < 999; ++i) ASSERT_NE(mem_read8(far_add(buffer, i)), UNTOUCHED) << i;
  EXPECT_EQ(mem_read8(far_add(buffer, 999)), 0);
  EXPECT_EQ(mem_read8(far_add(buffer, 1000)), UNTOUCHED);
  EXPECT_EQ(status(), 0);
  EXPECT_EQ(commands_of(0x40).back().argument, 131);
}

TEST_F(VoiceRecordingTest, StoppedRecordingEndsBehindTheLastByteTransferred) {
  const FarPtr buffer = buffer_at(0x30000, 5000);
  ASSERT_EQ(record(8000, 5000, buffer), 0);
  // 300 sample times at 125 us each; the bounds below leave 50 either way.
  run_for(300 * 125 * NS_PER_US);
  EXPECT_EQ(voice_driver(VD_STOP), 0);
  // Counts written bytes from the first sample on, the end byte included, so there are transferred
  // - 1 samples.
  uint32_t transferred = 0;
  while (mem_read8(far_add(buffer, 6 + transferred)) != UNTOUCHED) ++transferred;
  // The end byte is the first written byte that is not a sample.
  ASSERT_GT(transferred, 250u);
  ASSERT_LT(transferred, 350u);
  EXPECT_EQ(header_length(buffer), transferred - 1 + 2);
  EXPECT_EQ(mem_read8(far_add(buffer, 6 + transferred - 1)), 0);
  EXPECT_EQ(status(), 0);
  EXPECT_EQ(driver.driver_state, STATE_STOPPED);
}

TEST_F(VoiceRecordingTest, BufferAcrossAPageIsRecordedInTwoChunks) {
  const size_t before = dma_counts().size();
  // The samples start 6 bytes in, 500 bytes before the 64K boundary at 0x20000. Of the 1993
  // samples 500 go before it and 1493 after it, and a DMA count is one less than its bytes: 499
  // and 1492.
  const FarPtr buffer = buffer_at(0x20000 - 506, 2000);
  ASSERT_EQ(record(11111, 2000, buffer), 0);
  EXPECT_TRUE(run_until_stopped());
  const auto counts = dma_counts();
  EXPECT_EQ(std::vector<uint16_t>(counts.begin() + static_cast<long>(before), counts.end()),
            (std::vector<uint16_t>{499, 1492}));
  EXPECT_EQ(header_length(buffer), 1995u);
  EXPECT_EQ(mem_read8(far_add(buffer, 1999)), 0);
}

TEST_F(VoiceRecordingTest, RefusedRecordingsStartNothing) {
  struct Case {
    const char* what;
    uint16_t rate;
    uint32_t length;
  };
  const Case cases[] = {
      {"a buffer of 7 bytes", 8000, 7},
      {"an empty buffer", 8000, 0},
      {"a rate below 3892", 3891, 1000},
      {"rate 0", 0, 1000},
  };
  // The buffer is marked afresh for each case, so the check of its first byte does not depend on
  // the case before. Seven bytes are refused because header and end byte fill them, leaving no
  // room for a sample.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FarPtr buffer = buffer_at(0x30000, 1000);
    const size_t commands = dsp_commands().size();
    EXPECT_EQ(record(c.rate, c.length, buffer), 2);
    EXPECT_EQ(driver.driver_state, STATE_STOPPED);
    EXPECT_EQ(dsp_commands().size(), commands);
    EXPECT_EQ(mem_read8(buffer), UNTOUCHED);
  }
  // The lowest rate taken gives the time constant 0.
  const FarPtr buffer = buffer_at(0x30000, 100);
  // 1000000 / 3892 is 256 in whole numbers, which leaves 0; at 3891 it is 257, too much for a
  // one-byte constant.
  EXPECT_EQ(record(3892, 100, buffer), 0);
  EXPECT_EQ(mem_read8(far_add(buffer, 4)), 0);
  EXPECT_EQ(voice_driver(VD_PAUSE), 1);  // recording cannot be paused
  EXPECT_EQ(voice_driver(VD_STOP), 0);
}

}  // namespace
