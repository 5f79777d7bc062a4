#include "viewer/sound/speaker_output.h"

#include <gtest/gtest.h>

#include "platform/bios/bios.h"
#include "platform/devices/pic.h"
#include "platform/devices/pit.h"
#include "platform/devices/speaker.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "platform/machine/vectors.h"
#include "tests/sound/sound_fixture.h"

namespace {

using zmw::Bytes;

constexpr uint8_t DATA_BIT = 0x02;
constexpr uint8_t GATE_BIT = 0x01;
constexpr uint8_t RATE_8000 = 131;

class SpeakerOutputTest : public SoundTest {
 protected:
  // Starts `clip` through its first block, as the sound interface does.
  static void play(const VoiceClip& clip) {
    SpeakerSound sound;
    ASSERT_TRUE(speaker_sound_of(clip, sound));
    speaker_play(sound.first_block, sound.bytes_held);
  }
  static uint32_t bios_ticks() { return bios_tick_count(); }
};

TEST_F(SpeakerOutputTest, HookPutsTheHandlerInTheVectorAndUnhookPutsTheClockBack) {
  const FarPtr clock = vector_get(TIMER_INTERRUPT);
  speaker_hook();
  EXPECT_EQ(vector_get(TIMER_INTERRUPT), register_native(speaker_tick));
  EXPECT_EQ(speaker.previous_timer_handler, clock);
  speaker_hook();  // a second hook must not chain the handler to itself
  EXPECT_EQ(speaker.previous_timer_handler, clock);
  speaker_unhook();
  EXPECT_EQ(vector_get(TIMER_INTERRUPT), clock);
  speaker_unhook();
  EXPECT_EQ(vector_get(TIMER_INTERRUPT), clock);
}

TEST_F(SpeakerOutputTest, IdleHandlerPassesEveryTickOn) {
  count_clock_calls();
  speaker_hook();
  const uint32_t before = bios_ticks();
  clock_wait_until(clock_now() + NS_PER_S);
  EXPECT_EQ(clock_calls().size(), 18u);  // 18.2 a second
  EXPECT_EQ(bios_ticks() - before, 18u);
}

TEST_F(SpeakerOutputTest, At8000BytesASecondTheClockIsCalledAbout18Point24TimesASecond) {
  count_clock_calls();
  speaker_hook();
  play(sound_clip(RATE_8000, 0, Bytes(16000, 0x80)));
  EXPECT_EQ(pit_divisor(0), 149u);
  EXPECT_EQ(speaker.chain_reload, 439);
  EXPECT_EQ(speaker.sample_total, 16000u);
  run_until_clip_ends();
  const std::vector<Nanos>& calls = clock_calls();
  ASSERT_EQ(calls.size(), 16000u / 439);
  const double mean_interval =
      static_cast<double>(calls.back() - calls.front()) / static_cast<double>(calls.size() - 1);
  EXPECT_NEAR(1e9 / mean_interval, 18.24, 0.005);
}

TEST_F(SpeakerOutputTest, ClipLastsItsBytesAtTheTimerRate) {
  struct Case {
    const char* what;
    uint8_t time_constant, pack;
    uint32_t bytes;
    uint32_t divisor;
    double seconds;
  };
  const Case cases[] = {
      {"5000 bytes at 8000", RATE_8000, 0, 5000, 149, 0.625},
      {"the same packed 4-bit: 1.25 s", RATE_8000, 1, 5000, 298, 1.25},
      {"11111 a second", 166, 0, 2000, 107, 0.18},
      {"62500 a second", 240, 0, 5000, 19, 0.08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    speaker_hook();
    play(sound_clip(c.time_constant, c.pack, Bytes(c.bytes, 0x80)));
    EXPECT_EQ(pit_divisor(0), c.divisor);
    const Nanos start = clock_now();
    const Nanos end = run_until_clip_ends();
    EXPECT_NEAR(static_cast<double>(end - start), ticks_ns(c.bytes, c.divisor),
                ticks_ns(1, c.divisor));
    // The timer rate the divisor gives is close to the clip's own.
    EXPECT_NEAR(static_cast<double>(end - start) / 1e9, c.seconds, c.seconds * 0.01);
  }
}

TEST_F(SpeakerOutputTest, LastByteIsOutputOnTheNthTickAndTheClipEndsThere) {
  constexpr uint32_t N = 6;
  spy_on_speaker_port();
  speaker_hook();
  play(sound_clip(RATE_8000, 0, {0x00, 0x80, 0x00, 0x80, 0x00, 0xFF}));
  const uint8_t expected_bits[N] = {0, DATA_BIT, 0, DATA_BIT, 0, DATA_BIT};
  for (uint32_t tick = 1; tick <= N; ++tick) {
    SCOPED_TRACE(tick);
    while (speaker_port_writes().size() < tick) clock_wait_next_event();
    EXPECT_EQ(speaker_port_writes().back().value & DATA_BIT, expected_bits[tick - 1]);
    EXPECT_EQ(speaker.sample_counter, tick);
    EXPECT_EQ(speaker.speaker_playing, tick < N ? 1 : 0);
  }
  EXPECT_EQ(pit_divisor(0), DIVISOR_AFTER_CLIP);
  clock_wait_until(clock_now() + NS_PER_S);
  EXPECT_EQ(speaker_port_writes().size(), N);
}

TEST_F(SpeakerOutputTest, TickThatEndsTheClipCallsTheClockOnlyWhenTheCountdownRunsOut) {
  struct Case {
    uint32_t bytes;
    size_t calls_at_end;
  };
  for (const Case c : {Case{438, 0}, Case{439, 1}, Case{440, 1}, Case{878, 2}}) {
    SCOPED_TRACE(c.bytes);
    SetUp();
    count_clock_calls();
    speaker_hook();
    play(sound_clip(RATE_8000, 0, Bytes(c.bytes, 0x80)));
    run_until_clip_ends();
    EXPECT_EQ(clock_calls().size(), c.calls_at_end);
    // After the clip every tick goes on to the clock, at divisor 0xFFFF.
    const Nanos after = clock_now();
    clock_wait_until(after + NS_PER_S);
    EXPECT_EQ(clock_calls().size() - c.calls_at_end, 18u);
    EXPECT_EQ(pit_divisor(0), 0xFFFFu);
  }
}

TEST_F(SpeakerOutputTest, TopBitOfEachByteDrivesTheDataBitAndTheOtherBitsStay) {
  struct Case {
    uint8_t sample;
    uint8_t port_before;
    uint8_t written;
  };
  const Case cases[] = {
      {0x00, 0x00, 0x00},
      {0x7F, 0x02, 0x00},
      {0x80, 0x00, 0x02},
      {0xFF, 0x00, 0x02},
      // The channel 2 gate is always written off; bits 2 to 7 as they were.
      {0xFF, 0xFD, 0xFE},
      {0x00, 0xF3, 0xF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.sample));
    SetUp();
    spy_on_speaker_port(c.port_before);
    speaker_hook();
    play(sound_clip(RATE_8000, 0, {c.sample}));
    run_until_clip_ends();
    ASSERT_EQ(speaker_port_writes().size(), 1u);
    EXPECT_EQ(speaker_port_writes()[0].value, c.written);
  }
}

TEST_F(SpeakerOutputTest, ClipOfConstant80HoldsTheLevelAndIsSilent) {
  std::vector<SpeakerEdge> edges;
  speaker_set_sink(
      [](void* context, SpeakerEdge e) {
        static_cast<std::vector<SpeakerEdge>*>(context)->push_back(e);
      },
      &edges);
  speaker_hook();
  play(sound_clip(RATE_8000, 0, Bytes(4000, 0x80)));
  run_until_clip_ends();
  speaker_bring_up_to_date();
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_TRUE(edges[0].level);
  EXPECT_EQ(speaker_port_value() & (DATA_BIT | GATE_BIT), DATA_BIT);
  // A square wave of the clip's own making is heard edge for edge.
  edges.clear();
  play(sound_clip(RATE_8000, 0, zmw::square_wave(800, 20)));
  run_until_clip_ends();
  speaker_bring_up_to_date();
  EXPECT_EQ(edges.size(), 2u * 800 / 20 - 1);  // it starts high, as the level was
}

TEST_F(SpeakerOutputTest, DisabledSpeakerLeavesThePortAloneAndTheClipStillEnds) {
  spy_on_speaker_port(0x30);
  count_clock_calls();
  speaker_hook();
  speaker.speaker_enabled = 0;
  const Nanos start = clock_now();
  play(sound_clip(RATE_8000, 0, zmw::square_wave(8000, 16)));
  const Nanos end = run_until_clip_ends();
  EXPECT_TRUE(speaker_port_writes().empty());
  EXPECT_EQ(speaker.speaker_playing, 0);
  EXPECT_EQ(speaker.sample_counter, 8000u);
  EXPECT_NEAR(static_cast<double>(end - start), ticks_ns(8000, 149), ticks_ns(1, 149));
  EXPECT_EQ(clock_calls().size(), 8000u / 439);
}

TEST_F(SpeakerOutputTest, TenSecondClipKeepsTheTimeOfDay) {
  speaker_hook();
  const uint32_t before = bios_ticks();
  play(sound_clip(RATE_8000, 0, Bytes(80000, 0x80)));
  const Nanos start = clock_now();
  const Nanos end = run_until_clip_ends();
  EXPECT_NEAR(static_cast<double>(end - start) / 1e9, 10.0, 0.02);
  // The chain interval passes 80000 / 439 ticks on; a clock left at the
  // clip's rate or not called at all would be far off.
  const double expected = 80000.0 / 439;
  EXPECT_NEAR(static_cast<double>(bios_ticks() - before), expected, 1.0);
  // And the clock ticks on at its own rate afterwards.
  clock_wait_until(end + 10 * NS_PER_S);
  EXPECT_NEAR(static_cast<double>(bios_ticks() - before), expected + 182.06, 1.0);
}

TEST_F(SpeakerOutputTest, CursorStepsItsSegmentWhenTheOffsetWraps) {
  // The data start 10 bytes before the end of the clip's first segment; the
  // clip's own header, which a wrap within the segment would reach, has its
  // top bits clear while the data after the wrap have them set.
  spy_on_speaker_port();
  Bytes data(10, 0x00);
  data.insert(data.end(), 10, 0xFF);
  const VoiceClip clip =
      store_clip(zmw::VoiceClipBuilder(0xFFF0).voice(RATE_8000, 0, data).end().bytes());
  speaker_hook();
  play(clip);
  EXPECT_EQ(speaker.speaker_cursor, (FarPtr{clip.start.segment, 0xFFF6}));
  run_until_clip_ends();
  ASSERT_EQ(speaker_port_writes().size(), 20u);
  for (size_t i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(speaker_port_writes()[i].value & DATA_BIT, i < 10 ? 0 : DATA_BIT);
  }
  EXPECT_EQ(speaker.speaker_cursor,
            (FarPtr{static_cast<uint16_t>(clip.start.segment + 0x1000), 0x000A}));
}

TEST_F(SpeakerOutputTest, StopEndsTheClipAtOnceWithoutTouchingThePort) {
  spy_on_speaker_port();
  speaker_hook();
  play(sound_clip(RATE_8000, 0, Bytes(8000, 0xFF)));
  clock_wait_until(clock_now() + 10 * NS_PER_MS);
  const size_t written = speaker_port_writes().size();
  EXPECT_NEAR(static_cast<double>(written), 80, 1);
  speaker_stop();
  EXPECT_EQ(speaker.speaker_playing, 0);
  EXPECT_EQ(pit_divisor(0), 0xFFFFu);
  clock_wait_until(clock_now() + NS_PER_S);
  EXPECT_EQ(speaker_port_writes().size(), written);
  // The data bit keeps its last value.
  EXPECT_EQ(speaker_port_writes().back().value & DATA_BIT, DATA_BIT);
}

TEST_F(SpeakerOutputTest, PlayingAgainRestartsWithTheNewClip) {
  spy_on_speaker_port();
  speaker_hook();
  play(sound_clip(RATE_8000, 0, Bytes(8000, 0x00)));
  clock_wait_until(clock_now() + 10 * NS_PER_MS);
  const size_t first = speaker_port_writes().size();
  play(sound_clip(166, 0, Bytes(50, 0xFF)));
  EXPECT_EQ(pit_divisor(0), 107u);
  EXPECT_EQ(speaker.sample_counter, 0u);
  run_until_clip_ends();
  ASSERT_EQ(speaker_port_writes().size(), first + 50);
  for (size_t i = first; i < first + 50; ++i)
    EXPECT_EQ(speaker_port_writes()[i].value & DATA_BIT, DATA_BIT);
}

// Re-enters the timer interrupt from inside the clock handler: acknowledges
// the controller, enables interrupts and lets three timer periods pass.
void clock_that_enables_interrupts(CpuRegs&) {
  port_out8(PIC_COMMAND_PORT, PIC_EOI);
  cpu_sti();
  clock_wait_until(clock_now() + 3 * pit_channel0_period());
  cpu_cli();
}

uint32_t g_entries = 0;
void counting_entry(CpuRegs& regs) {
  ++g_entries;
  speaker_tick(regs);
}

TEST_F(SpeakerOutputTest, HandlerEnteredAgainOnlyAcknowledges) {
  speaker_hook();
  play(sound_clip(RATE_8000, 0, Bytes(8000, 0x80)));
  speaker.previous_timer_handler = register_native(clock_that_enables_interrupts);
  vector_set(TIMER_INTERRUPT, register_native(counting_entry));
  g_entries = 0;
  // Let a tick wait with interrupts off, then take it from the program
  // itself, on the tick on which the handler calls the clock.
  cpu_cli();
  clock_wait_until(clock_now() + pit_channel0_period() + NS_PER_US);
  speaker.chain_countdown = 1;
  const uint32_t counter = speaker.sample_counter;
  cpu_sti();
  EXPECT_GE(g_entries, 3u);
  EXPECT_EQ(speaker.sample_counter, counter + 1);
  EXPECT_EQ(speaker.speaker_free, 1);
  EXPECT_EQ(pic_in_service(), 0);
  // Later ticks are handled again.
  clock_wait_until(clock_now() + 10 * pit_channel0_period());
  EXPECT_GE(speaker.sample_counter, counter + 10);
}

}  // namespace
