#include "platform/host/mic_input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/e2e/temp_folder.h"

namespace {
void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void put32(std::string& s, uint32_t v) {
  put16(s, static_cast<uint16_t>(v));
  put16(s, static_cast<uint16_t>(v >> 16));
}

struct Fmt {
  uint16_t format = 1, channels = 1;
  uint32_t rate = 8000;
  uint16_t bits = 8;
  int align = -1;  // -1: as the other fields make it
};

std::string fmt_chunk(const Fmt& f) {
  std::string s = "fmt ";
  put32(s, 16);
  put16(s, f.format);
  put16(s, f.channels);
  put32(s, f.rate);
  uint16_t align = f.align >= 0 ? static_cast<uint16_t>(f.align)
                                : static_cast<uint16_t>(f.channels * f.bits / 8);
  put32(s, f.rate * align);
  put16(s, align);
  put16(s, f.bits);
  return s;
}

std::string chunk(const char* tag, const std::string& body, int64_t size = -1) {
  std::string s = tag;
  put32(s, size >= 0 ? static_cast<uint32_t>(size) : static_cast<uint32_t>(body.size()));
  s += body;
  if (body.size() % 2) s += '\0';
  return s;
}

std::string riff(const std::string& chunks) {
  std::string s = "RIFF";
  put32(s, static_cast<uint32_t>(4 + chunks.size()));
  return s + "WAVE" + chunks;
}

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }
}  // namespace

TEST(MicInput, ReadsPcmAndMixesChannelsToOne) {
  std::string stereo16;
  for (int v : {1000, 3000, -200, -400, 32767, 32767}) put16(stereo16, static_cast<uint16_t>(v));
  struct Case {
    const char* what;
    std::string file;
    uint32_t rate;
    std::vector<int16_t> samples;
  } cases[] = {
      {"8-bit mono",
       riff(fmt_chunk({}) + chunk("data", std::string("\x80\x00\xFF\x90", 4))),
       8000,
       {0, -32768, 127 * 256, 16 * 256}},
      {"16-bit stereo at 22050, after an unknown chunk of odd length",
       riff(chunk("LIST", "abc") + fmt_chunk({1, 2, 22050, 16}) + chunk("data", stereo16)),
       22050,
       {2000, -300, 32767}},
      {"a partial last frame is left out",
       riff(fmt_chunk({1, 1, 11025, 16}) + chunk("data", std::string("\x01\x02\x03", 3))),
       11025,
       {0x0201}},
  };
  for (const Case& c : cases) {
    MicSound mic;
    std::string reason;
    ASSERT_TRUE(parse_mic_wav(bytes_of(c.file), mic, reason)) << c.what << ": " << reason;
    EXPECT_EQ(mic.rate_hz, c.rate) << c.what;
    EXPECT_EQ(mic.samples, c.samples) << c.what;
  }
}

TEST(MicInput, RefusesWhatDoesNotHoldTogether) {
  std::string data = chunk("data", "abcd");
  Fmt float32{3, 1, 8000, 32};
  Fmt bits24{1, 1, 8000, 24};
  Fmt no_rate{1, 1, 0, 8};
  Fmt fast{1, 1, 384000, 8};
  Fmt no_channels{1, 0, 8000, 8};
  Fmt bad_align{1, 2, 8000, 16, 3};
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"not RIFF", "RIFX" + std::string(40, '\0')},
      {"RIFF but not WAVE", "RIFF\x04\0\0\0AVI "},
      {"no format", riff(data)},
      {"sound before its format", riff(data + fmt_chunk({}))},
      {"format only", riff(fmt_chunk({}))},
      {"format too short", riff(chunk("fmt ", std::string(8, '\x01')))},
      {"floating point", riff(fmt_chunk(float32) + data)},
      {"24-bit", riff(fmt_chunk(bits24) + data)},
      {"rate 0", riff(fmt_chunk(no_rate) + data)},
      {"rate beyond 192 kHz", riff(fmt_chunk(fast) + data)},
      {"no channels", riff(fmt_chunk(no_channels) + data)},
      {"frame size that does not match", riff(fmt_chunk(bad_align) + data)},
      {"data longer than the file", riff(fmt_chunk({}) + chunk("data", "ab", 0x7FFFFFF0))},
      {"chunk header cut short", riff(fmt_chunk({}) + "da")},
  };
  for (const Case& c : cases) {
    MicSound mic;
    std::string reason;
    EXPECT_FALSE(parse_mic_wav(bytes_of(c.file), mic, reason)) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
  }
}

TEST(MicInput, FilesThatAreNotPlainWavFilesGiveOneLine) {
  TempFolder folder;
  std::string dir = folder.root();
  std::string good = riff(fmt_chunk({}) + chunk("data", "\x80\x81"));
  std::ofstream(dir + "/good.wav", std::ios::binary) << good;
  std::ofstream(dir + "/bad.wav", std::ios::binary) << "not a wav";
  ASSERT_EQ(mkfifo((dir + "/fifo.wav").c_str(), 0600), 0);
  std::filesystem::create_directory(dir + "/folder.wav");
  std::filesystem::create_symlink(dir + "/good.wav", dir + "/link.wav");
  {
    std::ofstream big(dir + "/big.wav", std::ios::binary);
    big << riff(fmt_chunk({}));
  }
  std::filesystem::resize_file(dir + "/big.wav", MIC_FILE_MAX_BYTES + 1);

  MicSound mic;
  std::string error;
  EXPECT_TRUE(load_mic_sound(dir + "/good.wav", mic, error)) << error;
  EXPECT_EQ(mic.samples.size(), 2u);
  // The user named the link: it is followed to the file.
  EXPECT_TRUE(load_mic_sound(dir + "/link.wav", mic, error)) << error;
  for (const char* name : {"bad.wav", "fifo.wav", "folder.wav", "big.wav", "missing.wav"}) {
    auto start = std::chrono::steady_clock::now();
    error.clear();
    EXPECT_FALSE(load_mic_sound(dir + "/" + name, mic, error)) << name;
    // A pipe with no writer is never waited on.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << name;
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}
