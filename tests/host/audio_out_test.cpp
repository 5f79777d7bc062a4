#include "platform/host/audio_out.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/devices/pit.h"
#include "platform/devices/speaker.h"
#include "platform/machine/clock.h"
#include "platform/machine/delay.h"
#include "platform/machine/ports.h"
#include "tests/support/fake_host_clock.h"
#include "tests/support/sound_analysis.h"
#include "tests/support/test_machine.h"

namespace {
constexpr uint32_t RATE = 48000;
constexpr uint8_t CHANNEL2_SQUARE = 0xB6;
constexpr uint8_t GATE_AND_DATA = 0x03;
constexpr uint16_t DIVISOR_1KHZ = 1193;

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t sample_at(Nanos t) { return static_cast<size_t>(t * RATE / NS_PER_S); }

struct Beep {
  Nanos on = 0, off = 0;
};

// A 1 kHz tone on the speaker through timer channel 2, between two waits.
Beep beep_between(uint32_t before_ms, uint32_t length_ms, uint32_t after_ms) {
  delay(static_cast<uint16_t>(before_ms));
  port_out8(PIT_COMMAND_PORT, CHANNEL2_SQUARE);
  port_out8(PIT_CHANNEL2_PORT, DIVISOR_1KHZ & 0xFF);
  port_out8(PIT_CHANNEL2_PORT, DIVISOR_1KHZ >> 8);
  port_out8(SPEAKER_PORT, GATE_AND_DATA);
  Beep b;
  b.on = clock_now();
  delay(static_cast<uint16_t>(length_ms));
  port_out8(SPEAKER_PORT, 0);
  b.off = clock_now();
  delay(static_cast<uint16_t>(after_ms));
  return b;
}

// One recorded run of a fresh machine; the WAV's bytes.
std::string record(const std::function<void()>& run, Nanos* switched_off = nullptr) {
  TestMachine m;
  AudioOutOptions options;
  options.wav_path = m.host_path("take.wav");
  std::string error, warning;
  EXPECT_TRUE(audio_out_start(options, error, warning)) << error;
  EXPECT_TRUE(warning.empty());
  run();
  if (switched_off) *switched_off = clock_now();
  EXPECT_TRUE(audio_out_stop(error)) << error;
  EXPECT_TRUE(error.empty()) << error;
  return read_bytes(options.wav_path);
}
}  // namespace

TEST(AudioOut, RecordingFollowsMachineTimeExactly) {
  Beep beep;
  Nanos off = 0;
  std::string bytes = record([&] { beep = beep_between(300, 100, 200); }, &off);
  WavData wav;
  ASSERT_TRUE(parse_wav(bytes, wav));
  EXPECT_EQ(wav.rate_hz, RATE);
  // Every sample from switch-on to switch-off, silence included.
  EXPECT_EQ(wav.samples.size(), (off * RATE + NS_PER_S - 1) / NS_PER_S);
  // The tone where the machine made it, at its pitch.
  double hz = static_cast<double>(PIT_INPUT_HZ) / DIVISOR_1KHZ;
  Span span = tone_span(wav.samples, RATE, hz, 4000);
  EXPECT_NEAR(static_cast<double>(span.begin), static_cast<double>(sample_at(beep.on)), 16);
  EXPECT_NEAR(static_cast<double>(span.end), static_cast<double>(sample_at(beep.off)), 16);
  EXPECT_NEAR(zero_crossing_hz(wav.samples, RATE, span.begin + RATE / 50, RATE / 20), hz, 0.5);
  for (size_t i = 0; i < sample_at(beep.on); ++i) ASSERT_EQ(wav.samples[i], 0) << i;
  // The same run again makes the very same file.
  EXPECT_EQ(record([] { beep_between(300, 100, 200); }), bytes);
}

TEST(AudioOut, SpeakerHeldOnIsSilent) {
  // What a clip of constant 0x80 does: the data bit set, and kept.
  std::string bytes = record([] {
    port_out8(SPEAKER_PORT, 0x02);
    delay(1000);
  });
  WavData wav;
  ASSERT_TRUE(parse_wav(bytes, wav));
  ASSERT_GE(wav.samples.size(), RATE);
  for (size_t i = RATE / 2; i < wav.samples.size(); ++i) ASSERT_EQ(wav.samples[i], 0) << i;
}

TEST(AudioOut, NoDeviceLeavesOneLineAndTheRecordingGoesOn) {
  TestMachine m;
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  AudioOutOptions options;
  options.device = true;
  options.wav_path = m.host_path("take.wav");
  std::string error, warning;
  EXPECT_TRUE(audio_out_start(options, error, warning)) << error;
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_NE(warning.find("no audio device"), std::string::npos) << warning;
  EXPECT_EQ(warning.find('\n'), std::string::npos);
  beep_between(10, 50, 10);
  EXPECT_TRUE(audio_out_stop(error)) << error;
  WavData wav;
  ASSERT_TRUE(parse_wav(read_bytes(options.wav_path), wav));
  EXPECT_GT(tone_span(wav.samples, RATE, 1000.2, 4000).end, 0u);
}

TEST(AudioOut, SoundThatCameTooLateForTheDeviceIsOnlyRecorded) {
  // The machine held up for seconds (a child program ran): the device is
  // not made to play the backlog, which would hold the machine as long.
  // The host's waits for the device are counted on a host clock of the
  // test's own, so a busy host cannot lengthen them.
  FakeHostClock host;
  TestMachine m;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioOutOptions options;
  options.device = true;
  options.wav_path = m.host_path("take.wav");
  std::string error, warning;
  ASSERT_TRUE(audio_out_start(options, error, warning));
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_TRUE(warning.empty()) << warning;
  constexpr Nanos HELD_UP = 3 * NS_PER_S;
  const int64_t start = host.now();
  // A handler that keeps the machine for itself: time passes, nothing runs.
  clock_schedule(
      clock_now(), [](void*, Nanos due) { clock_wait_until(due + HELD_UP); }, nullptr);
  safe_point();
  const int64_t host_waited = host.now() - start;
  Nanos off = clock_now();
  EXPECT_TRUE(audio_out_stop(error)) << error;
  EXPECT_LT(host_waited, static_cast<int64_t>(NS_PER_S));
  WavData wav;
  ASSERT_TRUE(parse_wav(read_bytes(options.wav_path), wav));
  EXPECT_EQ(wav.samples.size(), (off * RATE + NS_PER_S - 1) / NS_PER_S);
}

TEST(AudioOut, NothingAskedForOpensNothing) {
  TestMachine m;
  std::string error, warning;
  EXPECT_TRUE(audio_out_start(AudioOutOptions{}, error, warning));
  Nanos due = clock_next_due();
  EXPECT_TRUE(audio_out_stop(error));
  // No pump is scheduled.
  EXPECT_EQ(clock_next_due(), due);
  EXPECT_TRUE(error.empty());
}

TEST(AudioOut, StartingAgainLetsGoOfTheEarlierOutput) {
  TestMachine m;
  Nanos due = clock_next_due();
  AudioOutOptions recording;
  recording.wav_path = m.host_path("first.wav");
  std::string error, warning;
  ASSERT_TRUE(audio_out_start(recording, error, warning));
  // Started again without a stop: the first output's pump and speaker
  // sink go with it (the sanitizer build sees any use of it after).
  ASSERT_TRUE(audio_out_start(AudioOutOptions{}, error, warning));
  EXPECT_EQ(clock_next_due(), due);
  beep_between(10, 20, 10);
  EXPECT_TRUE(audio_out_stop(error));
  EXPECT_FALSE(std::filesystem::exists(recording.wav_path));
}
