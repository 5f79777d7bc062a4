/*
 * Drives the speaker through the sound interface alone: start the sound, start a clip, let
 * simulated time pass, and see whether it still plays. Timer divisor, port writes and BIOS tick
 * count show that a clip has the right length and that the clock recovers afterwards. sound_init
 * must come before a clip is started, and the port spy goes in before both so that it misses no
 * write. Expected lengths are counted in timer periods of 149 clocks, the nearest divisor for 8000
 * bytes a second.
 */
#include <gtest/gtest.h>

#include "platform/bios/bios.h"
#include "platform/devices/pit.h"
#include "platform/machine/vectors.h"
#include "tests/sound/sound_fixture.h"
#include "viewer/sound/sound.h"
#include "viewer/sound/speaker_output.h"

namespace {

using zmw::Bytes;

constexpr uint8_t SPEAKER_PATH = 0;
constexpr uint8_t RATE_8000 = 131;

class SoundInterfaceTest : public SoundTest {};

TEST_F(SoundInterfaceTest, WithoutACardTheSpeakerIsStartedEitherWay) {
  for (int try_card : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(try_card));
    SetUp();
    EXPECT_EQ(sound_init(static_cast<uint8_t>(try_card)), 0);
    EXPECT_EQ(vector_get(TIMER_INTERRUPT), register_native(speaker_tick));
    sound_shutdown(0);
    EXPECT_NE(vector_get(TIMER_INTERRUPT), register_native(speaker_tick));
  }
}

TEST_F(SoundInterfaceTest, ClipPlaysInTheBackgroundAndEndsByItself) {
  sound_init(0);
  clip_start(SPEAKER_PATH, sound_clip(RATE_8000, 0, Bytes(800, 0x80)));
  EXPECT_NE(clip_playing(SPEAKER_PATH), 0);
  const Nanos start = clock_now();
  clock_wait_until(start + 50 * NS_PER_MS);
  EXPECT_NE(clip_playing(SPEAKER_PATH), 0);
  // 800 periods of 149 clocks take 99.9 ms, so the clip must be over by 101 ms.
  clock_wait_until(start + 101 * NS_PER_MS);
  EXPECT_EQ(clip_playing(SPEAKER_PATH), 0);
}

TEST_F(SoundInterfaceTest, AClipTheSpeakerCannotPlayIsOverAtOnce) {
  struct Case {
    const char* what;
    uint8_t time_constant, pack;
    size_t data;
  };
  const Case cases[] = {{"time constant 0", 0, 0, 100},
                        {"time constant 241", 241, 0, 100},
                        {"pack 255", RATE_8000, 255, 100},
                        {"pack 11", RATE_8000, 11, 100},
                        {"pack 210 at time constant 1", 1, 210, 100},
                        {"no data", RATE_8000, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    sound_init(0);
    // A clip that plays is replaced by nothing.
    clip_start(SPEAKER_PATH, sound_clip(RATE_8000, 0, Bytes(8000, 0x80)));
    clip_start(SPEAKER_PATH, sound_clip(c.time_constant, c.pack, Bytes(c.data, 0x80)));
    EXPECT_EQ(clip_playing(SPEAKER_PATH), 0);
    // A refused clip must also end the one before it and put the timer back to its slow rate, or
    // the clock would go on at the old clip's rate.
    EXPECT_EQ(pit_divisor(0), 0xFFFFu);
    // The time of day goes on.
    const uint32_t ticks = bios_tick_count();
    clock_wait_until(clock_now() + NS_PER_S);
    // 1193182 / 65535 is 18.2 ticks a second, of which 18 are whole.
    EXPECT_EQ(bios_tick_count() - ticks, 18u);
  }
}

// The speaker passes over blocks in front of the sound block: the marker, repeat and silence add
// nothing to the length.
TEST_F(SoundInterfaceTest, ClipThatStartsWithAnotherBlockPlaysItsSoundBlockForItsLength) {
  struct Case {
    const char* what;
    zmw::VoiceClipBuilder before;
  };
  const Case cases[] = {
      {"a marker", zmw::VoiceClipBuilder().marker(0x0101)},
      {"a repeat", zmw::VoiceClipBuilder().repeat(1)},
      {"a silence", zmw::VoiceClipBuilder().silence(800, RATE_8000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    spy_on_speaker_port();
    sound_init(0);
    zmw::VoiceClipBuilder builder = c.before;
    builder.voice(RATE_8000, 0, zmw::square_wave(4000, 16)).end();
    const Nanos start = clock_now();
    clip_start(SPEAKER_PATH, store_clip(builder.bytes()));
    ASSERT_NE(clip_playing(SPEAKER_PATH), 0);
    EXPECT_EQ(pit_divisor(0), 149u);
    const Nanos end = run_until_clip_ends();
    // Half a second of the square wave, not a header's worth of noise.
    EXPECT_NEAR(static_cast<double>(end - start), ticks_ns(4000, 149), ticks_ns(1, 149));
    EXPECT_EQ(speaker_port_writes().size(), 4000u);
  }
}

TEST_F(SoundInterfaceTest, ClipLongerThanItsBlockPlaysOnlyWhatTheLoaderStored) {
  spy_on_speaker_port();
  sound_init(0);
  Bytes bytes = zmw::VoiceClipBuilder().voice(RATE_8000, 0, Bytes(100, 0xFF)).bytes();
  // This is the middle byte of the three-byte block length, so 102 (0x0066) becomes 0x4066.
  bytes[zmw::VOICE_HEADER_SIZE + 2] = 0x40;  // claims 16 KB more than there is
  // The heap block is followed by bytes of somebody else's.
  bytes.insert(bytes.end(), 1000, 0x00);
  VoiceClip clip = store_clip(bytes);
  // The heap block keeps the 1000 extra bytes but the clip's length leaves them out, so only that
  // length can stop the playing after 100 samples.
  clip.length -= 1000;
  const Nanos start = clock_now();
  clip_start(SPEAKER_PATH, clip);
  while (clip_playing(SPEAKER_PATH) != 0 && clock_now() < start + NS_PER_S) clock_wait_next_event();
  EXPECT_EQ(clip_playing(SPEAKER_PATH), 0);
  EXPECT_EQ(speaker.sample_counter, 100u);
  EXPECT_EQ(speaker_port_writes().size(), 100u);
  EXPECT_NEAR(static_cast<double>(clock_now() - start), ticks_ns(100, 149), ticks_ns(1, 149));
}

TEST_F(SoundInterfaceTest, AfterShutdownNothingStartsAndTheClockIsUndisturbed) {
  spy_on_speaker_port();
  sound_init(0);
  sound_shutdown(SPEAKER_PATH);
  const uint32_t ticks = bios_tick_count();
  // Bytes of 0xFF would show as port writes if the clip were played in spite of the shutdown.
  clip_start(SPEAKER_PATH, sound_clip(RATE_8000, 0, Bytes(8000, 0xFF)));
  EXPECT_EQ(clip_playing(SPEAKER_PATH), 0);
  clock_wait_until(clock_now() + NS_PER_S);
  EXPECT_TRUE(speaker_port_writes().empty());
  EXPECT_EQ(bios_tick_count() - ticks, 18u);
}

TEST_F(SoundInterfaceTest, SpeakerSwitchChangesOnlyWhatIsHeard) {
  spy_on_speaker_port();
  sound_init(0);
  const Nanos start = clock_now();
  clip_start(SPEAKER_PATH, sound_clip(RATE_8000, 0, Bytes(8000, 0xFF)));
  clock_wait_until(start + 250 * NS_PER_MS);
  sound_speaker(SPEAKER_PATH, 0);
  // The count is taken right after the switch; it must not move during the next 250 ms although
  // the clip goes on.
  const size_t heard = speaker_port_writes().size();
  clock_wait_until(start + 500 * NS_PER_MS);
  EXPECT_EQ(speaker_port_writes().size(), heard);
  EXPECT_NE(clip_playing(SPEAKER_PATH), 0);
  sound_speaker(SPEAKER_PATH, 1);
  while (clip_playing(SPEAKER_PATH) != 0) clock_wait_next_event();
  // The clip kept its timing: it ends when it would have, all bytes counted.
  EXPECT_NEAR(static_cast<double>(clock_now() - start), ticks_ns(8000, 149), ticks_ns(1, 149));
  EXPECT_EQ(speaker.sample_counter, 8000u);
  // The silent 250 ms hold about 2002 timer periods, so close to 6000 of the 8000 bytes reach the
  // port. The tolerance of 2 covers the rounding at both switches.
  EXPECT_NEAR(static_cast<double>(speaker_port_writes().size()), 8000.0 - 2000, 2);
}

TEST_F(SoundInterfaceTest, StopEndsTheClip) {
  sound_init(0);
  clip_start(SPEAKER_PATH, sound_clip(RATE_8000, 0, Bytes(8000, 0x80)));
  clock_wait_until(clock_now() + NS_PER_MS);
  clip_stop(SPEAKER_PATH);
  EXPECT_EQ(clip_playing(SPEAKER_PATH), 0);
  // Stopping has to restore the slow timer rate at once, and not only when the clip would have
  // ended.
  EXPECT_EQ(pit_divisor(0), 0xFFFFu);
}

}  // namespace
