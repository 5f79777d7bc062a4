/*
 * Records samples through WavFile and reads the result back with parse_wav. A recording runs open,
 * append, finish, and the target name changes only when finish succeeds; until then, or if the
 * object goes away first, whatever stood there stays. Each test works in its own folder, so
 * listing it also shows whether a temporary file was left behind.
 */
#include "platform/host/wav_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/wav_format.h"
#include "tests/support/sound_analysis.h"

namespace fs = std::filesystem;

namespace {
constexpr WavFormat MONO_48K{48000, 1, 16};

class WavFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the X's, so it needs this string's own writable buffer.
    std::string pattern = (fs::temp_directory_path() / "zmwavXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form doesn't throw, so a failed clean-up can't hide the test's own result.
    fs::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void put(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the next step.
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes the list comparable.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dir_;
};
}  // namespace

TEST(WavFormat, CanonicalHeader) {
  auto h = wav_header(MONO_48K, 6);
  // The RIFF size is 36 + 6 = 42. The rate 48000 is 0xBB80, and the byte rate 48000 * 2 = 96000 is
  // 0x17700, both with the low byte first.
  const uint8_t expected[WAV_HEADER_SIZE] = {
      'R',  'I', 'F', 'F', 42, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
      ' ',  16,  0,   0,   0,  1, 0,   1,   0,   0x80, 0xBB, 0,   0,   0x00, 0x77,
      0x01, 0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  6,    0,   0,   0};
  EXPECT_TRUE(std::equal(h.begin(), h.end(), expected));
  // Sizes past what 32 bits hold stop at the largest a file can say.
  auto big = wav_header(MONO_48K, 0xFFFFFFFFu);
  // Adding 36 to the largest data size would wrap round to 35; the size has to stay at the maximum
  // instead.
  EXPECT_EQ(big[4] | big[5] << 8 | big[6] << 16 | static_cast<uint32_t>(big[7]) << 24, 0xFFFFFFFFu);
}

TEST_F(WavFileTest, AppearsOnlyWhenFinishedWithItsLengthInTheHeader) {
  put("take.wav", "the take before");
  WavFile wav;
  std::string error;
  ASSERT_TRUE(wav.open(path("take.wav"), MONO_48K, error)) << error;
  std::vector<int16_t> samples(100000);
  // The cast keeps the low 16 bits, so the values start at -30000 and wrap through the whole
  // sample range several times.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7 - 30000);
  wav.append(samples.data(), 60000);
  // The two unequal parts must join without a gap, and the header must count both: 200000 bytes.
  wav.append(samples.data() + 60000, samples.size() - 60000);
  // Until the end, the old take is untouched and the new one is out of sight.
  EXPECT_EQ(read("take.wav"), "the take before");
  ASSERT_TRUE(wav.finish(error)) << error;
  EXPECT_EQ(names(), std::vector<std::string>{"take.wav"});
  WavData back;
  ASSERT_TRUE(parse_wav(read("take.wav"), back));
  EXPECT_EQ(back.rate_hz, 48000u);
  EXPECT_EQ(back.channels, 1);
  EXPECT_EQ(back.samples, samples);
  // An ordinary new file's permissions, not the temporary's private ones.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(path("take.wav")).permissions()), 0666 & ~mask);
}

TEST_F(WavFileTest, EmptyRecordingIsAWholeFile) {
  WavFile wav;
  std::string error;
  ASSERT_TRUE(wav.open(path("quiet.wav"), MONO_48K, error));
  ASSERT_TRUE(wav.finish(error));
  WavData back;
  ASSERT_TRUE(parse_wav(read("quiet.wav"), back));
  EXPECT_TRUE(back.samples.empty());
}

// finish must put the new file in place of the link itself; writing through the link would destroy
// the file it points to.
TEST_F(WavFileTest, LinkAtTheNameIsReplacedNotFollowed) {
  put("precious.txt", "keep me");
  fs::create_symlink(path("precious.txt"), path("take.wav"));
  WavFile wav;
  std::string error;
  ASSERT_TRUE(wav.open(path("take.wav"), MONO_48K, error));
  int16_t one = 1;
  wav.append(&one, 1);
  ASSERT_TRUE(wav.finish(error));
  EXPECT_EQ(read("precious.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink(path("take.wav")));
  EXPECT_EQ(read("take.wav").size(), WAV_HEADER_SIZE + 2);
}

TEST_F(WavFileTest, RecordingGivenUpLeavesNothingBehind) {
  put("take.wav", "the take before");
  {
    WavFile wav;
    std::string error;
    ASSERT_TRUE(wav.open(path("take.wav"), MONO_48K, error));
    int16_t one = 1;
    wav.append(&one, 1);
  }
  EXPECT_EQ(names(), std::vector<std::string>{"take.wav"});
  EXPECT_EQ(read("take.wav"), "the take before");
}

// Failure must come from open, before anything is recorded, with a one-line message that holds the
// name. The final listing shows that no attempt left a file.
TEST_F(WavFileTest, NamesThatCannotBeWrittenAreRefusedAtOnce) {
  fs::create_directory(path("folder"));
  for (const std::string& name :
       {path("no/such/folder/take.wav"), path("folder"), path("folder/"), std::string()}) {
    WavFile wav;
    std::string error;
    EXPECT_FALSE(wav.open(name, MONO_48K, error)) << name;
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  EXPECT_EQ(names(), std::vector<std::string>{"folder"});
}

// A plain file can't be renamed over a folder. finish must report that, keep the folder's contents
// and still remove its own temporary file.
TEST_F(WavFileTest, FailedRenameKeepsWhatStandsUnderTheName) {
  WavFile wav;
  std::string error;
  ASSERT_TRUE(wav.open(path("take.wav"), MONO_48K, error));
  // A folder with something in it takes the name while the recording runs.
  fs::create_directory(path("take.wav"));
  put("take.wav/inside", "x");
  EXPECT_FALSE(wav.finish(error));
  EXPECT_NE(error.find("take.wav"), std::string::npos);
  EXPECT_EQ(read("take.wav/inside"), "x");
  EXPECT_EQ(names(), std::vector<std::string>{"take.wav"});
}

TEST_F(WavFileTest, StopsAtTheSizeLimitWithAWholeHeader) {
  WavFile wav;
  std::string error;
  // The limit counts bytes of sample data. The first append takes 8 of the 10, so the second has
  // room for one sample; its other three are dropped and full() turns true.
  ASSERT_TRUE(wav.open(path("take.wav"), MONO_48K, error, 10));
  std::vector<int16_t> samples{1, 2, 3, 4};
  wav.append(samples.data(), samples.size());
  EXPECT_FALSE(wav.full());
  wav.append(samples.data(), samples.size());
  EXPECT_TRUE(wav.full());
  ASSERT_TRUE(wav.finish(error));
  WavData back;
  ASSERT_TRUE(parse_wav(read("take.wav"), back));
  EXPECT_EQ(back.samples, (std::vector<int16_t>{1, 2, 3, 4, 1}));
}
