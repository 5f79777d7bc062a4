/*
 * Checks how the chosen sound device, the card flag and the speaker's timer handler change
 * together on a machine without a card. Tests set the shared sound state, call the start-up, the
 * browser's F2 step or the playback toggle, and read the state back. Whether the handler is hooked
 * and whether the speaker is enabled are checked apart, since a hooked speaker may be silent.
 * Settings have to be written before start_sound(), which acts on them and may replace them.
 */
#include "viewer/sound/sound_device.h"

#include <gtest/gtest.h>

#include "platform/machine/vectors.h"
#include "tests/sound/sound_fixture.h"
#include "viewer/sound/sound.h"
#include "viewer/sound/sound_state.h"
#include "viewer/sound/speaker_output.h"

namespace {

class SoundDeviceTest : public SoundTest {
 protected:
  static bool handler_installed() {
    return vector_get(TIMER_INTERRUPT) == register_native(speaker_tick);
  }
};

// With no card, a positive device ends as the speaker, and zero or a negative one stays as it was
// with nothing hooked. 0x80 is -128 as a signed byte, so it counts as off. The card flag is
// cleared in either case.
TEST_F(SoundDeviceTest, StartUpFallsBackToTheSpeakerOrReleasesIt) {
  struct Case {
    const char* what;
    uint8_t device, card_flag;
    uint8_t device_after;
    bool installed;
  };
  const Case cases[] = {
      {"no settings file: the card is tried, the speaker starts", 1, 1, 1, true},
      {"card chosen, none there", 2, 1, 1, true},
      {"card chosen with the speaker flag", 2, 0, 1, true},
      {"an unknown positive device", 5, 1, 1, true},
      {"sound off", 0, 1, 0, false},
      {"a negative device is off too", 0x80, 1, 0x80, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // start_sound() writes to the device and the flag, so each case begins on a new machine.
    SetUp();
    sound.sound_device = c.device;
    sound.card_flag = c.card_flag;
    start_sound();
    EXPECT_EQ(sound.sound_device, c.device_after);
    EXPECT_EQ(sound.card_flag, 0);
    EXPECT_EQ(handler_installed(), c.installed);
    stop_sound();
    EXPECT_FALSE(handler_installed());
  }
}

TEST_F(SoundDeviceTest, F2CyclesNoneSpeakerNoneWithoutACard) {
  start_sound();
  ASSERT_EQ(sound.sound_device, SOUND_SPEAKER);
  struct Step {
    SoundDevice device;
    bool installed;
    uint8_t enabled;
  };
  // Speaker -> the card is tried and fails -> none: the handler is back in
  // for the speaker, but silent, as the indicator says.
  const Step steps[] = {{SOUND_NONE, true, 0}, {SOUND_SPEAKER, true, 1}, {SOUND_NONE, true, 0}};
  for (const Step& s : steps) {
    EXPECT_TRUE(cycle_sound_device());
    EXPECT_EQ(sound.sound_device, s.device);
    EXPECT_EQ(sound.card_flag, 0);
    EXPECT_EQ(handler_installed(), s.installed);
    EXPECT_EQ(speaker.speaker_enabled, s.enabled);
  }
}

// The state is set by hand and nothing is started, so this looks only at the step itself: the flag
// stays 1 though no device is chosen.
TEST_F(SoundDeviceTest, F2FromTheCardTurnsSoundOffAndKeepsTheCardFlag) {
  sound.sound_device = SOUND_CARD;
  sound.card_flag = 1;
  EXPECT_TRUE(cycle_sound_device());
  EXPECT_EQ(sound.sound_device, SOUND_NONE);
  EXPECT_EQ(sound.card_flag, 1);
}

TEST_F(SoundDeviceTest, F2LeavesAnUnknownDeviceAsItIs) {
  start_sound();
  sound.sound_device = 7;
  EXPECT_FALSE(cycle_sound_device());
  EXPECT_EQ(sound.sound_device, 7);
  // The speaker was shut down on the way and stays so.
  EXPECT_FALSE(handler_installed());
}

TEST_F(SoundDeviceTest, PlaybackToggleSwitchesOnlyWhatIsHeard) {
  start_sound();
  // 8000 bytes last about a second, and the test waits for no machine time, so the clip must still
  // be playing after both toggles.
  clip_start(0, sound_clip(131, 0, zmw::Bytes(8000, 0x80)));
  toggle_sound();
  EXPECT_EQ(sound.sound_device, SOUND_NONE);
  EXPECT_EQ(speaker.speaker_enabled, 0);
  EXPECT_NE(clip_playing(0), 0);
  toggle_sound();
  EXPECT_EQ(sound.sound_device, SOUND_SPEAKER);
  EXPECT_EQ(speaker.speaker_enabled, 1);
  EXPECT_NE(clip_playing(0), 0);
  EXPECT_TRUE(handler_installed());
}

TEST_F(SoundDeviceTest, ToggleAfterAStartWithSoundOffMakesTheSpeakerHeard) {
  sound.sound_device = SOUND_NONE;
  start_sound();
  ASSERT_FALSE(handler_installed());
  // The spy has to be in place before the toggle hooks the speaker, so that the writes of both
  // clips are recorded.
  spy_on_speaker_port();
  toggle_sound();
  EXPECT_EQ(sound.sound_device, SOUND_SPEAKER);
  EXPECT_TRUE(handler_installed());
  // This film's next clip and a later film's are both heard and end.
  for (int clip = 0; clip < 2; ++clip) {
    SCOPED_TRACE(clip);
    // The record grows through the whole test, so each clip is counted from where the last one
    // ended: one write for each of its 800 bytes.
    const size_t writes_before = speaker_port_writes().size();
    clip_start(0, sound_clip(131, 0, zmw::Bytes(800, 0xC0)));
    EXPECT_NE(clip_playing(0), 0);
    run_until_clip_ends();
    EXPECT_EQ(clip_playing(0), 0);
    EXPECT_EQ(speaker_port_writes().size() - writes_before, 800u);
  }
  // Switched off again it stays hooked but silent; the exit puts the clock back.
  toggle_sound();
  EXPECT_EQ(speaker.speaker_enabled, 0);
  stop_sound();
  EXPECT_FALSE(handler_installed());
}

TEST_F(SoundDeviceTest, BrowserF2AfterAPlaybackToggleMakesTheSpeakerHeardAgain) {
  start_sound();
  toggle_sound();  // off during playback, and so back in the browser
  ASSERT_EQ(speaker.speaker_enabled, 0);
  // The toggle left the device at none, so this step leads to the speaker. It has to set the
  // enabled flag again too, or the speaker would be chosen but silent.
  EXPECT_TRUE(cycle_sound_device());
  EXPECT_EQ(sound.sound_device, SOUND_SPEAKER);
  EXPECT_EQ(speaker.speaker_enabled, 1);
}

}  // namespace
