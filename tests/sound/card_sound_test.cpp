/*
 * Plays clips on the sound card through the sound interface and checks the way from finding the
 * card to switching devices. A test boots a machine, starts the card, stores clip bytes in the
 * heap and starts the clip, then runs simulated time and compares the DAC's output with the
 * samples the clip holds. DSP commands and the driver's state show what the output alone cannot.
 * boot() has to come first, since it makes the machine and empties the records. Clips are looked
 * at midway by running a chosen number of sample periods.
 */
#include <gtest/gtest.h>

#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "platform/machine/vectors.h"
#include "tests/sound/card_sound_fixture.h"
#include "viewer/sound/card_path.h"
#include "viewer/sound/sound.h"
#include "viewer/sound/sound_device.h"
#include "viewer/sound/sound_state.h"
#include "viewer/sound/speaker_output.h"
#include "viewer/sound/voicedrv/driver_state.h"

namespace {

using zmw::Bytes;
using zmw::VoiceClipBuilder;

constexpr uint8_t CARD_PATH = 1;
// The card's time constant is 256 less the microseconds a sample lasts: 256 - 125 = 131, or 8000
// samples a second.
constexpr uint8_t RATE_8000 = 131;
constexpr Nanos SAMPLE_8000 = 125 * NS_PER_US;

class CardPathTest : public CardSoundTest {
 protected:
  static VoiceClip store(const Bytes& bytes) {
    const auto length = static_cast<uint32_t>(bytes.size());
    const FarPtr block = heap_alloc(length);
    mem_copy_in(block, bytes.data(), length);
    return VoiceClip{block, length};
  }
  // The comparison relies on register_native giving the same far pointer each time it is asked for
  // the same function.
  static bool speaker_installed() {
    return vector_get(TIMER_INTERRUPT) == register_native(speaker_tick);
  }
  // Starts the card; what the DAC puts out from then on is heard().
  void start_card() {
    ASSERT_EQ(sound_init(1), 1);
    // Whatever the DAC has put out by now belongs to the start-up. heard() skips that many values,
    // so no clip may be started before this count is taken.
    init_samples_ = dac_values().size();
  }
  Bytes heard() const {
    const Bytes all = dac_values();
    return {all.begin() + static_cast<long>(init_samples_), all.end()};
  }
  size_t init_samples_ = 0;
  // Watches the status byte and not the driver's state, so a marker with a zero low byte would end
  // the wait while samples still come out. The limit keeps a clip that never ends from hanging the
  // test; the answer is then false.
  static bool wait_for_end(Nanos limit = 10 * NS_PER_S) {
    const Nanos start = clock_now();
    while (clip_playing(CARD_PATH) != 0 && clock_now() - start < limit) clock_wait_next_event();
    return clip_playing(CARD_PATH) == 0;
  }
};

TEST_F(CardPathTest, CardIsUsedWhenItAnswersOnAnyLine) {
  struct Case {
    const char* what;
    bool card;
    uint8_t irq, try_card, result;
  };
  const Case cases[] = {
      {"card on line 7", true, 7, 1, 1},     {"card on line 5", true, 5, 1, 1},
      {"card on line 2", true, 2, 1, 1},     {"no card", false, 7, 1, 0},
      {"card not asked for", true, 7, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestCard card = c.card ? card_present() : TestCard{};
    card.irq = c.irq;
    boot(card);
    EXPECT_EQ(sound_init(c.try_card), c.result);
    // The speaker's handler sits in the timer vector exactly when the card was not taken, so the
    // two outputs are never both started.
    EXPECT_EQ(speaker_installed(), c.result == 0);
    EXPECT_EQ(driver.driver_ready, c.result);
    if (c.result == 1) {
      EXPECT_EQ(driver.driver_irq, c.irq);
      EXPECT_EQ(driver.status_pointer, card_status_address());
      // Off, then on: the speaker is on at the end.
      const auto on = commands_of(0xD1), off = commands_of(0xD3);
      ASSERT_FALSE(on.empty());
      EXPECT_GT(on.back().at, off.back().at);
    }
    // The result of sound_init is also the path to shut down: 1 for the card, 0 for the speaker.
    sound_shutdown(c.result);
  }
}

TEST_F(CardPathTest, ClipPlaysItsChainAndEndsByItself) {
  boot();
  start_card();
  const Bytes a = ramp(200), b = ramp(100, 9);
  // The first block lies at offset 40 and not right behind the 26-byte header, so the start has to
  // follow the clip's first-block word.
  const VoiceClip clip =
      store(VoiceClipBuilder(40).voice(RATE_8000, 0, a).continuation(b).end().bytes());
  clip_start(CARD_PATH, clip);
  EXPECT_NE(clip_playing(CARD_PATH), 0);
  // Half of the 300 samples, which is still inside the first block of 200.
  run_for(150 * SAMPLE_8000);
  EXPECT_NE(clip_playing(CARD_PATH), 0);
  EXPECT_TRUE(wait_for_end());
  Bytes expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(heard(), expected);
}

// A marker block overwrites the status word, and clip_playing sees only its low byte. Marker
// 0x1200 therefore reads as not playing in the middle of a clip, and 0x0012 reads as 0x12.
TEST_F(CardPathTest, PlayingIsTheLowByteOfTheStatusWord) {
  struct Case {
    uint16_t marker;
    uint8_t playing;
  };
  for (const Case& c : {Case{0x1200, 0}, Case{0x0012, 0x12}}) {
    SCOPED_TRACE(c.marker);
    boot();
    start_card();
    const VoiceClip clip = store(VoiceClipBuilder()
                                     .voice(RATE_8000, 0, ramp(50))
                                     .marker(c.marker)
                                     .voice(RATE_8000, 0, ramp(400))
                                     .end()
                                     .bytes());
    clip_start(CARD_PATH, clip);
    // After about 100 samples the marker behind the first 50 has been passed, and some 350 of the
    // 400 that follow are still to come.
    run_for(100 * SAMPLE_8000);
    EXPECT_EQ(clip_playing(CARD_PATH), c.playing);
    EXPECT_EQ(mem_read16(card_status_address()), c.marker);
    EXPECT_NE(driver.driver_state, STATE_STOPPED);  // output goes on either way
    EXPECT_TRUE(run_until_stopped());
    EXPECT_EQ(clip_playing(CARD_PATH), 0);
  }
}

TEST_F(CardPathTest, StartWhilePlayingIsRefusedAndStopEndsAtOnce) {
  boot();
  start_card();
  const VoiceClip first = store(VoiceClipBuilder().voice(RATE_8000, 0, ramp(800)).end().bytes());
  const VoiceClip second =
      store(VoiceClipBuilder().voice(RATE_8000, 0, Bytes(50, 0x01)).end().bytes());
  clip_start(CARD_PATH, first);
  run_for(100 * SAMPLE_8000);
  // Had this start been obeyed, bytes of 0x01 would break the ramp that is compared below. The
  // same clip is accepted once the first has been stopped.
  clip_start(CARD_PATH, second);
  clip_stop(CARD_PATH);
  EXPECT_EQ(clip_playing(CARD_PATH), 0);
  const Bytes until_stop = heard();
  EXPECT_LT(until_stop.size(), 110u);
  const Bytes data = ramp(800);
  EXPECT_EQ(until_stop, Bytes(data.begin(), data.begin() + static_cast<long>(until_stop.size())));
  clip_start(CARD_PATH, second);
  EXPECT_TRUE(wait_for_end());
  Bytes expected = until_stop;
  expected.insert(expected.end(), 50, 0x01);
  EXPECT_EQ(heard(), expected);
}

TEST_F(CardPathTest, ClipThatClaimsMoreThanTheLoaderStoredPlaysWhatItHoldsAndNothingFromBeyond) {
  struct Case {
    const char* what;
    uint16_t first_block;
    size_t cut;
    size_t heard;
  };
  // A whole clip here is 133 bytes: 26 of header, 4 of block type and length, 2 of time constant
  // and pack, 100 samples and 1 end byte. Cutting 11 leaves 122, and 122 - 32 = 90 samples to
  // hear.
  const Case cases[] = {
      {"the end block cut off", 26, 1, 100},
      {"the sound block cut short", 26, 11, 90},
      {"a first block beyond the clip", 5000, 0, 0},
      {"a clip too short for its first-block word", 26, 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boot();
    start_card();
    Bytes bytes = VoiceClipBuilder().voice(RATE_8000, 0, ramp(100)).end().bytes();
    // The first-block word is at offset 20, low byte first: 5000 is 0x1388, stored as 0x88 and
    // 0x13.
    bytes[20] = static_cast<uint8_t>(c.first_block & 0xFF);
    bytes[21] = static_cast<uint8_t>(c.first_block >> 8);
    VoiceClip clip = store(bytes);
    // Behind the clip: loud bytes of someone else's.
    Bytes behind(c.cut + 300, 0xFF);
    mem_copy_in(far_add(clip.start, clip.length - static_cast<uint32_t>(c.cut)), behind.data(),
                static_cast<uint32_t>(behind.size()));
    clip.length -= static_cast<uint32_t>(c.cut);
    clip_start(CARD_PATH, clip);
    EXPECT_TRUE(wait_for_end());
    const Bytes data = ramp(100);
    EXPECT_EQ(heard(), Bytes(data.begin(), data.begin() + static_cast<long>(c.heard)));
  }
}

TEST_F(CardPathTest, SoundBlockThatClaimsMoreThanTheClipHoldsPlaysWhatItHolds) {
  boot();
  start_card();
  const Bytes data = ramp(4000);
  Bytes bytes = VoiceClipBuilder().voice(RATE_8000, 0, data).bytes();
  // The block length counts the time constant and pack bytes as well, hence the 2. 10002 is
  // 0x2712, stored as 0x12 and 0x27, while only 4000 samples follow and no end block does.
  const uint32_t claimed = 10000 + 2;
  bytes[27] = static_cast<uint8_t>(claimed & 0xFF);
  bytes[28] = static_cast<uint8_t>(claimed >> 8);
  clip_start(CARD_PATH, store(bytes));
  EXPECT_TRUE(wait_for_end());
  EXPECT_EQ(heard(), data);
}

TEST_F(CardPathTest, F2CyclesNoneSpeakerCardNone) {
  boot();
  start_sound();
  ASSERT_EQ(sound.sound_device, SOUND_CARD);
  ASSERT_EQ(sound.card_flag, 1);
  struct Step {
    SoundDevice device;
    uint8_t card_flag;
    bool speaker;
  };
  // Going from the card to none keeps the card flag at 1, because clips still run on the card's
  // path with its speaker off. Only the step to the speaker clears it.
  const Step steps[] = {{SOUND_NONE, 1, false},
                        {SOUND_SPEAKER, 0, true},
                        {SOUND_CARD, 1, false},
                        {SOUND_NONE, 1, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.device));
    EXPECT_TRUE(cycle_sound_device());
    EXPECT_EQ(sound.sound_device, s.device);
    EXPECT_EQ(sound.card_flag, s.card_flag);
    EXPECT_EQ(speaker_installed(), s.speaker);
  }
  // None on the card: clips still run, silently, and still end.
  const size_t offs = commands_of(0xD3).size();
  clip_start(CARD_PATH, store(VoiceClipBuilder().voice(RATE_8000, 0, ramp(30)).end().bytes()));
  EXPECT_NE(clip_playing(CARD_PATH), 0);
  EXPECT_TRUE(wait_for_end());
  // Starting the clip sent no new off command, and the last off command is later than the last on
  // command, so the start did not turn the card's speaker back on.
  EXPECT_EQ(commands_of(0xD3).size(), offs);
  EXPECT_EQ(commands_of(0xD1).back().at < commands_of(0xD3).back().at, true);
  stop_sound();
}

}  // namespace
