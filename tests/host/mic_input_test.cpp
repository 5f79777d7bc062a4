/*
 * Checks the reader that turns WAV bytes into one summed sample per frame, first on byte strings
 * built here and then on files made by sox and ffmpeg. The small builders nest: a format chunk and
 * a data chunk are joined and wrapped in a RIFF header, so a case can spoil one part and keep the
 * rest. parse_mic_wav is given such bytes directly, while load_mic_sound is given paths and so
 * also meets pipes, folders and oversized files. The last test carries a loaded sound on into
 * dsp_input_sample and compares it with a separate calculation.
 */
#include "platform/host/mic_input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/devices/dsp_input.h"
#include "tests/support/e2e/host_files.h"
#include "tests/support/e2e/process.h"
#include "tests/support/e2e/temp_folder.h"

namespace {
// WAV numbers are little-endian, so the low byte goes first: 0x0102 is stored as 02 01, whatever
// the byte order of the host.
void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void put32(std::string& s, uint32_t v) {
  put16(s, static_cast<uint16_t>(v));
  put16(s, static_cast<uint16_t>(v >> 16));
}

// The tests fill this by position, as in {1, 2, 22050, 16}, so the order of the fields must stay.
// Left empty, it describes 8-bit mono PCM at 8000 Hz.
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
  // The frame size follows from the other fields unless a case forces it: 2 channels of 16 bits
  // make 4 bytes, and the bytes per second at 22050 Hz are then 88200. A forced value also changes
  // that rate.
  uint16_t align = f.align >= 0 ? static_cast<uint16_t>(f.align)
                                : static_cast<uint16_t>(f.channels * f.bits / 8);
  put32(s, f.rate * align);
  put16(s, align);
  put16(s, f.bits);
  return s;
}

// A size of -1 means the true length of the body; other values let a header lie. The parameter is
// 64 bits wide so that 0xFFFFFFFF stays a positive claim and is not taken for -1.
std::string chunk(const char* tag, const std::string& body, int64_t size = -1) {
  std::string s = tag;
  put32(s, size >= 0 ? static_cast<uint32_t>(size) : static_cast<uint32_t>(body.size()));
  s += body;
  // Chunks start on even offsets. The padding byte is not counted in the size, so "abc" is stored
  // with size 3 but takes 4 bytes.
  if (body.size() % 2) s += '\0';
  return s;
}

std::string riff(const std::string& chunks) {
  std::string s = "RIFF";
  // The size counts the four letters of "WAVE" and the chunks, but not "RIFF" or the size field
  // itself.
  put32(s, static_cast<uint32_t>(4 + chunks.size()));
  return s + "WAVE" + chunks;
}

// A WAVE_FORMAT_EXTENSIBLE "fmt " chunk whose sub-format GUID begins with
// `code`; `tail_byte` spoils the GUID's fixed tail when not 0.
std::string extensible_chunk(uint16_t code, uint16_t channels, uint16_t bits,
                             uint8_t tail_byte = 0) {
  std::string s = "fmt ";
  // The 40 bytes are the 16 of a plain format, 2 for the length of the extension and the 22 of the
  // extension itself. The result also carries a small data chunk, so callers add none.
  put32(s, 40);
  put16(s, 0xFFFE);
  put16(s, channels);
  put32(s, 8000);
  const auto align = static_cast<uint16_t>(channels * bits / 8);
  put32(s, 8000u * align);
  put16(s, align);
  put16(s, bits);
  put16(s, 22);
  put16(s, bits);
  put32(s, 0);
  put32(s, code);
  // The length is given because the bytes hold zeros, at which a plain C string would end.
  s += std::string("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
  if (tail_byte != 0) s[s.size() - 1] = static_cast<char>(tail_byte);
  return s + chunk("data", "abcd");
}

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }
}  // namespace

TEST(MicInput, ReadsPcmAndMixesChannelsToOne) {
  std::string stereo16;
  for (int v : {1000, 3000, -200, -400, 32767, 32767}) put16(stereo16, static_cast<uint16_t>(v));
  // The sums are signed and on a 16-bit scale for both sample sizes. An 8-bit byte b becomes (b -
  // 128) * 256, so 0x90 gives 16 * 256. Channels are added and not averaged: 1000 and 3000 give
  // 4000, and two samples of 32767 give 65534, which needs more than 16 bits.
  struct Case {
    const char* what;
    std::string file;
    uint32_t rate;
    uint16_t channels;
    std::vector<int32_t> sums;
  } cases[] = {
      {"8-bit mono",
       riff(fmt_chunk({}) + chunk("data", std::string("\x80\x00\xFF\x90", 4))),
       8000,
       1,
       {0, -32768, 127 * 256, 16 * 256}},
      {"16-bit stereo at 22050, after an unknown chunk of odd length",
       riff(chunk("LIST", "abc") + fmt_chunk({1, 2, 22050, 16}) + chunk("data", stereo16)),
       22050,
       2,
       {4000, -600, 65534}},
      {"a partial last frame is left out",
       riff(fmt_chunk({1, 1, 11025, 16}) + chunk("data", std::string("\x01\x02\x03", 3))),
       11025,
       1,
       {0x0201}},
      {"a sound chunk that claims more than the file holds",
       riff(fmt_chunk({}) + chunk("data", "\x81\x82", 0x7FFFFFF0)),
       8000,
       1,
       {256, 512}},
      {"the sizes a writer to a pipe leaves",
       "RIFF\xFF\xFF\xFF\xFFWAVE" + fmt_chunk({}) + chunk("data", "\x7F\x80", 0xFFFFFFFF),
       8000,
       1,
       {-256, 0}},
  };
  for (const Case& c : cases) {
    MicSound mic;
    std::string reason;
    ASSERT_TRUE(parse_mic_wav(bytes_of(c.file), mic, reason)) << c.what << ": " << reason;
    EXPECT_EQ(mic.rate_hz, c.rate) << c.what;
    EXPECT_EQ(mic.channels, c.channels) << c.what;
    EXPECT_EQ(mic.frame_sums, c.sums) << c.what;
  }
}

TEST(MicInput, RefusesWhatDoesNotHoldTogether) {
  // Four bytes are whole frames in 8-bit mono and in 16-bit stereo, so the cases that use this
  // data are not refused for a partial frame at those sizes.
  std::string data = chunk("data", "abcd");
  Fmt float32{3, 1, 8000, 32};
  Fmt bits24{1, 1, 8000, 24};
  Fmt no_rate{1, 1, 0, 8};
  Fmt fast{1, 1, 384000, 8};
  Fmt no_channels{1, 0, 8000, 8};
  // Two channels of 16 bits need 4 bytes a frame; the header says 3.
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
      {"a format chunk longer than the file", riff(chunk("fmt ", fmt_chunk({}).substr(8), 99))},
      {"an empty sound chunk", riff(fmt_chunk({}) + chunk("data", ""))},
      {"a sound chunk without a whole frame",
       riff(fmt_chunk({1, 2, 8000, 16}) + chunk("data", "abc"))},
      {"extensible floating point", riff(extensible_chunk(3, 2, 16))},
      {"extensible of an unknown sub-format", riff(extensible_chunk(1, 2, 16, 0x55))},
      {"chunk header cut short", riff(fmt_chunk({}) + "da")},
  };
  for (const Case& c : cases) {
    MicSound mic;
    std::string reason;
    EXPECT_FALSE(parse_mic_wav(bytes_of(c.file), mic, reason)) << c.what;
    // A refusal must also say why, since load_mic_sound has to give the user a message.
    EXPECT_FALSE(reason.empty()) << c.what;
  }
}

TEST(MicInput, FilesThatAreNotPlainWavFilesGiveOneLine) {
  TempFolder folder;
  std::string dir = folder.root();
  std::string good = riff(fmt_chunk({}) + chunk("data", "\x80\x81"));
  std::ofstream(dir + "/good.wav", std::ios::binary) << good;
  std::ofstream(dir + "/bad.wav", std::ios::binary) << "not a wav";
  // Asserted, because without the pipe the fifo case would fail to load merely as a missing file
  // and prove nothing about waiting.
  ASSERT_EQ(mkfifo((dir + "/fifo.wav").c_str(), 0600), 0);
  std::filesystem::create_directory(dir + "/folder.wav");
  std::filesystem::create_symlink(dir + "/good.wav", dir + "/link.wav");
  {
    // The inner block closes the stream, so the header is on disk before the file is stretched to
    // one byte over the limit. A late flush could otherwise mix with the resize.
    std::ofstream big(dir + "/big.wav", std::ios::binary);
    big << riff(fmt_chunk({}));
  }
  std::filesystem::resize_file(dir + "/big.wav", MIC_FILE_MAX_BYTES + 1);

  MicSound mic;
  std::string error;
  EXPECT_TRUE(load_mic_sound(dir + "/good.wav", mic, error)) << error;
  EXPECT_EQ(mic.frame_sums.size(), 2u);
  // The user named the link: it is followed to the file.
  EXPECT_TRUE(load_mic_sound(dir + "/link.wav", mic, error)) << error;
  for (const char* name : {"bad.wav", "fifo.wav", "folder.wav", "big.wav", "missing.wav"}) {
    auto start = std::chrono::steady_clock::now();
    // Cleared on each round, so that a message left from the file before cannot satisfy the checks
    // below.
    error.clear();
    EXPECT_FALSE(load_mic_sound(dir + "/" + name, mic, error)) << name;
    // A pipe with no writer is never waited on.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << name;
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

namespace {

// Sound files as sox and ffmpeg write them, in a folder of the test's.
class MicShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the helpers below can count on both
    // programs.
    if (!tool_available("sox") || !tool_available("ffmpeg")) GTEST_SKIP() << "no sox or ffmpeg";
  }
  // Half a second of `tones` (sox's synth arguments) in `format`.
  std::string sox(const std::string& name, const std::vector<std::string>& format,
                  const std::vector<std::string>& tones = {"sine", "440"}) {
    // Without dither, so that the same tone comes out the same each time.
    std::vector<std::string> args = {"-D", "-n"};
    // sox reads options by position: the format must stand before the output name to apply to it,
    // and the synth effect comes after it. Half a second at 8000 Hz gives 4000 frames.
    args.insert(args.end(), format.begin(), format.end());
    args.push_back(folder.path(name));
    args.push_back("synth");
    args.push_back("0.5");
    args.insert(args.end(), tones.begin(), tones.end());
    const RunResult r = run_program("sox", args);
    // A helper that returns a value cannot use ASSERT, so a failed run is recorded and the path is
    // returned all the same.
    EXPECT_EQ(r.status, 0) << r.err;
    return folder.path(name);
  }
  // ffmpeg writing to a pipe: the sizes it cannot go back to fill in.
  std::string ffmpeg_to_pipe(const std::string& name, const std::string& codec, int channels) {
    const RunResult r =
        run_program("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i", "sine=f=440:d=0.5:r=8000",
                               "-ac", std::to_string(channels), "-c:a", codec, "-f", "wav", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    write_file(folder.path(name), r.out);
    return folder.path(name);
  }
  static MicSound load(const std::string& path) {
    MicSound mic;
    std::string error;
    EXPECT_TRUE(load_mic_sound(path, mic, error)) << error;
    return mic;
  }
  TempFolder folder;
};

TEST_F(MicShapes, ExtensibleFilesOfMoreThanTwoChannelsAreTaken) {
  struct Case {
    const char* what;
    std::vector<std::string> format;
    uint16_t channels;
  };
  const Case cases[] = {
      {"16-bit, three channels", {"-b", "16", "-c", "3", "-r", "8000"}, 3},
      {"8-bit, four channels", {"-b", "8", "-c", "4", "-r", "8000"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> mono_format = c.format;
    // Index 3 is the value after "-c", so each format list must keep its first four entries in
    // this order.
    mono_format[3] = "1";
    const MicSound mono = load(sox("mono.wav", mono_format));
    const std::string path = sox("many.wav", c.format);
    // sox writes these as WAVE_FORMAT_EXTENSIBLE.
    ASSERT_EQ(read_text(path).substr(20, 2), std::string("\xFE\xFF"));
    const MicSound many = load(path);
    EXPECT_EQ(many.rate_hz, 8000u);
    EXPECT_EQ(many.channels, c.channels);
    ASSERT_EQ(many.frame_sums.size(), 4000u);
    // The same tone on every channel: each frame adds up to channels x mono.
    ASSERT_EQ(mono.frame_sums.size(), 4000u);
    for (size_t i = 0; i < many.frame_sums.size(); ++i)
      ASSERT_EQ(many.frame_sums[i], mono.frame_sums[i] * c.channels) << i;
  }
}

TEST_F(MicShapes, StreamedAndCutShortFilesGiveTheSoundThatIsThere) {
  const MicSound whole = load(sox("whole.wav", {"-b", "16", "-c", "2", "-r", "8000"}));
  ASSERT_EQ(whole.frame_sums.size(), 4000u);
  struct Case {
    const char* what;
    std::string path;
    size_t frames;
  };
  // A frame is 4 bytes here, so 4002 bytes are 1000 frames and a half. That leaves 2999.5 of 4000,
  // of which 2999 are whole.
  const std::string cut = sox("cut.wav", {"-b", "16", "-c", "2", "-r", "8000"});
  // Half a frame and 1000 frames short of what its header says.
  ASSERT_TRUE(resize_file(cut, read_text(cut).size() - 4002));
  const Case cases[] = {
      {"ffmpeg, 16-bit stereo", ffmpeg_to_pipe("pipe16.wav", "pcm_s16le", 2), 4000},
      {"ffmpeg, 8-bit mono", ffmpeg_to_pipe("pipe8.wav", "pcm_u8", 1), 4000},
      {"a data chunk cut short", cut, 2999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MicSound mic = load(c.path);
    EXPECT_EQ(mic.rate_hz, 8000u);
    // Also guards the next check, which must not look for the largest element of an empty list.
    ASSERT_EQ(mic.frame_sums.size(), c.frames);
    // Something was heard: not a file of silence.
    EXPECT_NE(*std::max_element(mic.frame_sums.begin(), mic.frame_sums.end()), 0);
  }
  // The frames that survive must equal the start of the uncut sound. The comparison runs for the
  // length of the shorter list, which has to come first.
  const MicSound cut_mic = load(cut);
  EXPECT_TRUE(
      std::equal(cut_mic.frame_sums.begin(), cut_mic.frame_sums.end(), whole.frame_sums.begin()));
}

TEST_F(MicShapes, AStereoFileHeardAtAnotherRateIsRoundedOnce) {
  const std::string path =
      sox("two.wav", {"-b", "16", "-c", "2", "-r", "11025"}, {"sine", "440", "sine", "1230"});
  const MicSound mic = load(path);
  ASSERT_EQ(mic.channels, 2);
  // The file's own samples, read apart from the reader under test.
  const RunResult raw = run_program("sox", {path, "-t", "raw", "-e", "signed", "-b", "16", "-"});
  ASSERT_EQ(raw.status, 0) << raw.err;
  std::vector<double> mix(raw.out.size() / 4);
  for (size_t f = 0; f < mix.size(); ++f) {
    // Joins two little-endian bytes into a signed sample. The bytes are made unsigned first, or a
    // low byte of 0x80 or more would spread its sign over the high one.
    auto at = [&](size_t i) {
      return static_cast<int16_t>(static_cast<uint8_t>(raw.out[i]) |
                                  static_cast<uint8_t>(raw.out[i + 1]) << 8);
    };
    mix[f] = (at(f * 4) + at(f * 4 + 2)) / 2.0;
  }
  ASSERT_EQ(mix.size(), mic.frame_sums.size());
  // 4000 samples taken at 8000 a second, each the nearest 8-bit level to
  // the mix interpolated at its moment.
  int off = 0;
  for (int k = 0; k < 4000; ++k) {
    const Nanos since = k * 125 * NS_PER_US;
    // The position in the file as a 16.16 fixed-point number. For k = 1, 125000 ns gives 90316,
    // which is frame 1 and 24780/65536, about 0.378, of the way to frame 2.
    const uint64_t pos = since * (uint64_t{11025} << 16) / NS_PER_S;
    const size_t i = pos >> 16;
    const double frac = static_cast<double>(pos & 0xFFFF) / 65536.0;
    // At the last frame there is no next one, so it is interpolated with itself.
    const double v = mix[i] + (mix[std::min(i + 1, mix.size() - 1)] - mix[i]) * frac;
    // Level 128 is silence and adding 0.5 before the floor rounds to the nearest. A mix of 300
    // gives 129.67 and so 129; 32767 gives 256.5, which the clamp brings back to 255.
    const auto expected = static_cast<int>(std::clamp(std::floor(v / 256 + 128.5), 0.0, 255.0));
    if (dsp_input_sample(&mic, since) != expected) ++off;
  }
  EXPECT_EQ(off, 0);
}

}  // namespace
