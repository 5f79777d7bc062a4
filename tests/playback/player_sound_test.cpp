// The player's sound commands and its F2 key with the speaker running.
#include <gtest/gtest.h>

#include "common/format/animation_format.h"
#include "platform/devices/speaker.h"
#include "tests/playback/playback_fixture.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/player.h"
#include "viewer/sound/sound.h"
#include "viewer/sound/sound_device.h"
#include "viewer/sound/sound_state.h"
#include "viewer/sound/speaker_output.h"

namespace {

using Frames = std::vector<uint16_t>;
using zmw::Bytes;

constexpr uint8_t RATE_8000 = 131;
// Machine time of n bytes at 8000 a second (divisor 149).
constexpr Nanos bytes_at_8000(uint32_t n) {
  return static_cast<Nanos>(n) * 149 * NS_PER_S / 1193182;
}

zmw::Clip clip_of(const Bytes& data) {
  zmw::Clip clip;
  clip.data = zmw::VoiceClipBuilder().voice(RATE_8000, 0, data).end().bytes();
  return clip;
}

// Samples the speaker state every millisecond while playback runs.
class SpeakerWatch {
 public:
  SpeakerWatch() { arm(); }
  ~SpeakerWatch() { clock_cancel(event_); }
  SpeakerWatch(const SpeakerWatch&) = delete;
  SpeakerWatch& operator=(const SpeakerWatch&) = delete;

  // Times a clip was started again from its first byte.
  int restarts = 0;
  // Last moment at which a clip was seen playing.
  Nanos last_playing = 0;

 private:
  void arm() { event_ = clock_schedule(clock_now() + NS_PER_MS, &SpeakerWatch::sample, this); }
  static void sample(void* context, Nanos now) {
    auto* self = static_cast<SpeakerWatch*>(context);
    if (speaker.sample_counter < self->counter_) ++self->restarts;
    self->counter_ = speaker.sample_counter;
    if (speaker.speaker_playing != 0) self->last_playing = now;
    self->arm();
  }
  uint32_t counter_ = 0;
  EventId event_ = 0;
};

class PlayerSoundTest : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    start_sound();
    speaker_set_sink(record_edge, &edges);
  }
  void TearDown() override {
    speaker_set_sink(nullptr, nullptr);
    PlaybackTest::TearDown();
  }
  PlayResult play(std::vector<zmw::Clip> clips, Frames frames) {
    zmw::AnimationV3 a = numbered_pictures(1, std::move(frames));
    a.clips = std::move(clips);
    install(a);
    return play_animation();
  }
  size_t edges_between(Nanos from, Nanos to) const {
    size_t n = 0;
    for (const SpeakerEdge& e : edges) n += e.time >= from && e.time < to ? 1 : 0;
    return n;
  }
  static void record_edge(void* context, SpeakerEdge e) {
    static_cast<std::vector<SpeakerEdge>*>(context)->push_back(e);
  }
  std::vector<SpeakerEdge> edges;
};

TEST_F(PlayerSoundTest, WaitForSoundLastsTheClip) {
  for (uint16_t wait : {CMD_WAIT_SOUND, CMD_END_AFTER_SOUND}) {
    SCOPED_TRACE(wait);
    const Nanos start = clock_now();
    EXPECT_EQ(play({clip_of(zmw::square_wave(4000, 16))}, {CMD_SOUND_ONCE, 0, wait, CMD_END}),
              PLAY_ENDED);
    const Nanos took = clock_now() - start;
    EXPECT_GE(took, bytes_at_8000(4000));
    EXPECT_LT(took, bytes_at_8000(4000) + NS_PER_MS);
    // The clip was heard as it was made: one edge every 8 bytes.
    EXPECT_NEAR(static_cast<double>(edges_between(start, clock_now())), 4000.0 / 8, 1);
    reset_animation_state();
    edges.clear();
  }
}

TEST_F(PlayerSoundTest, F2SilencesTheClipWithoutStoppingItAndBringsItBack) {
  const Nanos start = clock_now();
  press_at(start + 200 * NS_PER_MS, KEY_F2);
  press_at(start + 600 * NS_PER_MS, KEY_F2);
  // A key ends a wait for sound, so one wait is given for each key.
  const Frames f{CMD_SOUND_ONCE, 0, CMD_WAIT_SOUND, CMD_WAIT_SOUND, CMD_WAIT_SOUND, CMD_END};
  EXPECT_EQ(play({clip_of(zmw::square_wave(8000, 16))}, f), PLAY_ENDED);
  EXPECT_GE(clock_now() - start, bytes_at_8000(8000));
  EXPECT_LT(clock_now() - start, bytes_at_8000(8000) + NS_PER_MS);
  EXPECT_GT(edges_between(start, start + 199 * NS_PER_MS), 150u);
  EXPECT_EQ(edges_between(start + 201 * NS_PER_MS, start + 600 * NS_PER_MS), 0u);
  EXPECT_GT(edges_between(start + 601 * NS_PER_MS, clock_now()), 150u);
  EXPECT_EQ(sound.sound_device, SOUND_SPEAKER);
  EXPECT_EQ(speaker.speaker_enabled, 1);
}

TEST_F(PlayerSoundTest, F2LeftOffStaysOffAfterPlayback) {
  press(KEY_F2);
  EXPECT_EQ(play({clip_of(Bytes(80, 0xFF))}, {CMD_SOUND_ONCE, 0, CMD_END}), PLAY_ENDED);
  EXPECT_EQ(sound.sound_device, SOUND_NONE);
  EXPECT_EQ(speaker.speaker_enabled, 0);
}

TEST_F(PlayerSoundTest, LoopingClipIsStartedAgainWheneverItHasEnded) {
  SpeakerWatch speaker_watch;
  // A clip of 100 ms and a second of waiting.
  EXPECT_EQ(play({clip_of(Bytes(800, 0x80))}, {CMD_SOUND_LOOP, 0, CMD_WAIT, 100, CMD_END}),
            PLAY_ENDED);
  EXPECT_GE(speaker_watch.restarts, 8);
  EXPECT_LE(speaker_watch.restarts, 10);
  // Playback stops the clip as it ends.
  EXPECT_EQ(clip_playing(sound.card_flag), 0);
}

TEST_F(PlayerSoundTest, OnceOverALoopStopsTheLoopForGood) {
  SpeakerWatch speaker_watch;
  const Nanos start = clock_now();
  const Frames f{CMD_SOUND_LOOP, 0, CMD_WAIT, 5, CMD_SOUND_ONCE, 1, CMD_WAIT, 50, CMD_END};
  EXPECT_EQ(play({clip_of(Bytes(8000, 0x80)), clip_of(Bytes(80, 0x80))}, f), PLAY_ENDED);
  // Clip 1 (10 ms) ended soon after it started 50 ms in, and nothing was
  // started after it.
  EXPECT_LT(speaker_watch.last_playing, start + 70 * NS_PER_MS);
  EXPECT_EQ(speaker_watch.restarts, 1);
}

TEST_F(PlayerSoundTest, ClipNumbersWithoutAClipStartNothing) {
  SpeakerWatch speaker_watch;
  EXPECT_EQ(play({clip_of(Bytes(80, 0x80))},
                 {CMD_SOUND_ONCE, 1, CMD_SOUND_ONCE, 0xFFFF, CMD_WAIT_SOUND, CMD_END}),
            PLAY_ENDED);
  EXPECT_EQ(speaker_watch.last_playing, 0u);
  EXPECT_EQ(speaker.sample_counter, 0u);
}

}  // namespace
