// The player with the sound card: a clip's output never outlives the
// playback that started it, whatever the card's status word says.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/format/animation_format.h"
#include "platform/devices/dsp.h"
#include "tests/playback/playback_fixture.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/player.h"
#include "viewer/sound/sound_device.h"
#include "viewer/sound/sound_state.h"

namespace {

using zmw::Bytes;

constexpr uint8_t RATE_8000 = 131;
constexpr uint8_t FIRST_LEVEL = 0x20, AFTER_MARKER_LEVEL = 0x30, NEXT_LEVEL = 0x60;

class PlayerCardTest : public PlaybackTest {
 protected:
  PlayerCardTest() : PlaybackTest(card_present()) {}
  void SetUp() override {
    PlaybackTest::SetUp();
    start_sound();
    ASSERT_EQ(sound.card_flag, 1);
    dsp_set_sink(keep, &samples);
  }
  void TearDown() override {
    dsp_set_sink(nullptr, nullptr);
    PlaybackTest::TearDown();
  }
  PlayResult play(const zmw::VoiceClipBuilder& clip, std::vector<uint16_t> frames) {
    zmw::AnimationV3 a = numbered_pictures(1, std::move(frames));
    zmw::Clip c;
    c.data = clip.bytes();
    a.clips = {c};
    install(a);
    return play_animation();
  }
  // Samples the DAC put out from `from` on that are (or are not) `level`.
  size_t heard(uint8_t level, Nanos from = 0, bool other = false) const {
    return static_cast<size_t>(
        std::count_if(samples.begin(), samples.end(), [&](const DspSample& s) {
          return s.sample && (s.value == level) != other && s.time >= from;
        }));
  }
  static void keep(void* context, const DspSample* s, size_t n) {
    auto* all = static_cast<std::vector<DspSample>*>(context);
    all->insert(all->end(), s, s + n);
  }
  std::vector<DspSample> samples;
};

// A marker whose low byte is 0 makes the clip read as ended while the card
// goes on: the end of the film stops it all the same, and the next film's
// clip plays in full rather than being refused.
TEST_F(PlayerCardTest, TheEndOfPlaybackStopsTheCardWhateverTheStatusSays) {
  zmw::VoiceClipBuilder first;
  first.voice(RATE_8000, 0, Bytes(800, FIRST_LEVEL))
      .marker(0x0100)
      .voice(RATE_8000, 0, Bytes(16000, AFTER_MARKER_LEVEL))
      .end();
  for (uint16_t ending : {CMD_END, CMD_CHAIN}) {
    SCOPED_TRACE(ending);
    samples.clear();
    std::vector<uint16_t> frames{0, CMD_SOUND_ONCE, 0, CMD_WAIT_SOUND, ending};
    if (ending == CMD_CHAIN) frames.insert(frames.end(), {'N', 0});
    EXPECT_EQ(play(first, frames), ending == CMD_END ? PLAY_ENDED : PLAY_CHAIN);
    const Nanos ended = clock_now();
    EXPECT_EQ(heard(FIRST_LEVEL), 800u);
    release_animation();
    reset_animation_state();

    zmw::VoiceClipBuilder next;
    next.voice(RATE_8000, 0, Bytes(4000, NEXT_LEVEL)).end();
    EXPECT_EQ(play(next, {0, CMD_SOUND_ONCE, 0, CMD_WAIT_SOUND, CMD_WAIT, 100, CMD_END}),
              PLAY_ENDED);
    EXPECT_EQ(heard(NEXT_LEVEL), 4000u);
    // Nothing else came out of the card: neither the rest of the first clip
    // nor the memory it was released into.
    EXPECT_EQ(heard(NEXT_LEVEL, ended, true), 0u);
    release_animation();
    reset_animation_state();
  }
}

}  // namespace
