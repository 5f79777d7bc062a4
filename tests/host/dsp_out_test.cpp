// What the card sounds: its DAC's samples raw to --dsp-out's file, and
// through the DSP speaker into the mix beside the PC speaker.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/devices/dma.h"
#include "platform/devices/dsp.h"
#include "platform/host/audio_out.h"
#include "platform/machine/clock.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "tests/support/sound_analysis.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {
constexpr uint32_t RATE = 48000;
constexpr uint8_t TC_8000 = 131;
constexpr Nanos PERIOD_8000 = 125 * NS_PER_US;
constexpr uint32_t BUFFER = 0x30000;

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void dsp(uint8_t byte) {
  for (int i = 0; i < 100000 && (port_in8(DSP_WRITE_PORT) & DSP_STATUS_BIT); ++i) {
  }
  port_out8(DSP_WRITE_PORT, byte);
}

void reset_dsp() {
  port_out8(DSP_RESET_PORT, 1);
  port_out8(DSP_RESET_PORT, 0);
  for (int i = 0; i < 100000 && !(port_in8(DSP_READ_STATUS_PORT) & DSP_STATUS_BIT); ++i) {
  }
  port_in8(DSP_READ_DATA_PORT);
}

// One DMA transfer of `n` bytes at BUFFER with `command`, waited out (`n`
// samples a byte at most).
void play(uint8_t command, uint32_t n, Nanos period = PERIOD_8000, uint32_t samples_a_byte = 1) {
  port_out8(DMA_SINGLE_MASK_PORT, 0x05);
  port_out8(DMA_FLIP_FLOP_PORT, 0);
  port_out8(DMA_MODE_PORT, 0x49);
  port_out8(DMA_CH1_ADDRESS_PORT, static_cast<uint8_t>(BUFFER));
  port_out8(DMA_CH1_ADDRESS_PORT, static_cast<uint8_t>(BUFFER >> 8));
  port_out8(DMA_CH1_COUNT_PORT, static_cast<uint8_t>(n - 1));
  port_out8(DMA_CH1_COUNT_PORT, static_cast<uint8_t>((n - 1) >> 8));
  port_out8(DMA_CH1_PAGE_PORT, static_cast<uint8_t>(BUFFER >> 16));
  port_out8(DMA_SINGLE_MASK_PORT, 0x01);
  dsp(command);
  dsp(static_cast<uint8_t>(n - 1));
  dsp(static_cast<uint8_t>((n - 1) >> 8));
  clock_wait_until(clock_now() + (samples_a_byte * n + 2) * period);
}

// A 1 kHz square wave at 8000 samples a second, four high, four low,
// ending at the middle so that nothing clicks after it.
void square_wave(uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) *mem_linear(BUFFER + i) = (i / 4) % 2 ? 0x40 : 0xC0;
  *mem_linear(BUFFER + n - 1) = 0x80;
}

struct Recorded {
  std::string raw, wav;
};

Recorded run_with_files(const std::function<void()>& body) {
  TestMachine m(card_present());
  AudioOutOptions options;
  options.wav_path = m.host_path("heard.wav");
  options.dsp_path = m.host_path("dac.raw");
  std::string error, warning;
  EXPECT_TRUE(audio_out_start(options, error, warning)) << error;
  body();
  EXPECT_TRUE(audio_out_stop(error)) << error;
  return Recorded{read_bytes(options.dsp_path), read_bytes(options.wav_path)};
}
}  // namespace

TEST(DspOut, RawFileHoldsEveryDacSampleInOrderWhateverTheSpeaker) {
  const uint32_t pcm = 600, silence = 300, adpcm_bytes = 5;
  std::string expected;
  Recorded run = run_with_files([&] {
    reset_dsp();
    dsp(0x40);
    dsp(TC_8000);
    for (uint32_t i = 0; i < pcm; ++i) *mem_linear(BUFFER + i) = static_cast<uint8_t>(i * 31);
    expected.append(reinterpret_cast<const char*>(mem_linear(BUFFER)), pcm);
    play(0x14, pcm);  // speaker off: written all the same
    dsp(0xD1);
    dsp(0x80);
    dsp(static_cast<uint8_t>(silence - 1));
    dsp(static_cast<uint8_t>((silence - 1) >> 8));
    clock_wait_until(clock_now() + (silence + 2) * PERIOD_8000);
    expected.append(silence, '\x80');
    *mem_linear(BUFFER) = 0x37;  // the reference byte is a sample of its own
    play(0x75, adpcm_bytes, PERIOD_8000, 2);
  });
  ASSERT_EQ(run.raw.size(), pcm + silence + 1 + 2 * (adpcm_bytes - 1));
  EXPECT_EQ(run.raw.substr(0, pcm + silence), expected);
  EXPECT_EQ(run.raw[pcm + silence], '\x37');
}

TEST(DspOut, TheMixHearsTheCardOnlyWhileItsSpeakerIsOn) {
  const uint32_t n = 4000;  // half a second
  Nanos heard_from = 0, heard_to = 0;
  Recorded run = run_with_files([&] {
    reset_dsp();
    dsp(0x40);
    dsp(TC_8000);
    square_wave(n);
    clock_wait_until(clock_now() + 100 * NS_PER_MS);
    play(0x14, n);  // speaker off
    dsp(0xD1);
    heard_from = clock_now();
    play(0x14, n);
    heard_to = clock_now();
    dsp(0xD3);
    play(0x14, n);
  });
  WavData wav;
  ASSERT_TRUE(parse_wav(run.wav, wav));
  EXPECT_EQ(run.raw.size(), 3 * n);
  Span span = tone_span(wav.samples, RATE, 1000.0, 2000);
  auto at = [](Nanos t) { return static_cast<double>(t * RATE / NS_PER_S); };
  EXPECT_NEAR(static_cast<double>(span.begin), at(heard_from), 60);
  EXPECT_NEAR(static_cast<double>(span.end), at(heard_from + n * PERIOD_8000), 60);
  EXPECT_NEAR(zero_crossing_hz(wav.samples, RATE, span.begin + RATE / 20, RATE / 5), 1000.0, 1.0);
  EXPECT_LT(heard_from + n * PERIOD_8000, heard_to);
}

TEST(DspOut, AFileOnlyTakesItsNameWhenComplete) {
  TestMachine m(card_present());
  const std::string target = m.host_path("dac.raw");
  const std::string other = m.host_path("other.raw");
  std::ofstream(other) << "keep me";
  fs::create_symlink(other, target);
  std::string error, warning;

  // A folder is no file name; a folder that is not there has no room.
  for (const std::string& bad : {m.root(), m.host_path("no/such/dac.raw")}) {
    AudioOutOptions options;
    options.dsp_path = bad;
    EXPECT_FALSE(audio_out_start(options, error, warning)) << bad;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }

  // Killed half-way, or out of room: the link and the file behind it stay.
  for (bool out_of_room : {false, true}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (out_of_room) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      AudioOutOptions options;
      options.dsp_path = target;
      std::string e, w;
      if (!audio_out_start(options, e, w)) _exit(3);
      reset_dsp();
      square_wave(0xF000);
      play(0x14, 0xF000, 10 * NS_PER_US);
      if (!out_of_room) _exit(9);
      _exit(audio_out_stop(e) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), out_of_room ? 4 : 9);
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(read_bytes(other), "keep me");
  }

  // A complete run puts a file of its own at the name, not through the link.
  AudioOutOptions options;
  options.dsp_path = target;
  ASSERT_TRUE(audio_out_start(options, error, warning)) << error;
  reset_dsp();
  dsp(0x80);
  dsp(9);
  dsp(0);
  clock_wait_until(clock_now() + 20 * NS_PER_MS);
  ASSERT_TRUE(audio_out_stop(error)) << error;
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read_bytes(target), std::string(10, '\x80'));
  EXPECT_EQ(read_bytes(other), "keep me");
}

TEST(DspOut, ARecordingThatReachesItsLimitIsSaidOnceAndEndsThere) {
  constexpr uint64_t LIMIT = 6000;
  TestMachine m(card_present());
  AudioOutOptions options;
  options.wav_path = m.host_path("heard.wav");
  options.dsp_path = m.host_path("dac.raw");
  options.file_limit_bytes = LIMIT;
  std::string error, warning;
  ASSERT_TRUE(audio_out_start(options, error, warning)) << error;
  reset_dsp();
  dsp(0x40);
  dsp(TC_8000);
  square_wave(4000);
  play(0x14, 4000);  // half a second: 4000 samples, then 48 kHz of 16-bit sound
  std::vector<std::string> notices;
  for (int i = 0; i < 3; ++i) {
    play(0x14, 4000);
    if (std::string n = audio_out_take_notice(); !n.empty()) notices.push_back(n);
  }
  ASSERT_EQ(notices.size(), 1u) << "said once, as it happens";
  EXPECT_NE(notices[0].find("audio file is full"), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("sample file is full"), std::string::npos) << notices[0];
  // Not the whole sound: a failure, said already.
  EXPECT_FALSE(audio_out_stop(error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(read_bytes(options.dsp_path).size(), LIMIT);
  WavData wav;
  ASSERT_TRUE(parse_wav(read_bytes(options.wav_path), wav));
  EXPECT_EQ(wav.data_size, LIMIT);
}
