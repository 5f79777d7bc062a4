// A film whose clips use every pack the card decodes, played headless with
// --dsp-out: the DAC's samples, in order and in number, are what our own
// decoder makes of each clip's data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"
#include "tools/zmwriter/adpcm_encoder.h"

namespace {

using zmw::Bytes;

constexpr uint8_t RATE_8000 = 131;

// The card's decoders as they are described to their users: a level 0..255
// and a step k, codes from the top bits down, the top bit of a code its sign.
class ReferenceDecoder {
 public:
  explicit ReferenceDecoder(uint8_t pack) : pack_(pack) {}
  // A block's data with its reference byte: the samples it makes.
  Bytes decode_block(const Bytes& data) {
    level_ = data.at(0);
    k_ = 1;
    Bytes out{data[0]};
    for (size_t i = 1; i < data.size(); ++i) decode_byte(data[i], out);
    return out;
  }

 private:
  void decode_byte(uint8_t byte, Bytes& out) {
    switch (pack_) {
      case 1:
        four_bit(byte >> 4, out);
        four_bit(byte & 0xF, out);
        break;
      case 2:
        two_six(byte >> 5, 2, out);
        two_six((byte >> 2) & 7, 2, out);
        two_six(byte & 3, 1, out);
        break;
      default:
        for (int shift = 6; shift >= 0; shift -= 2) two_bit((byte >> shift) & 3, out);
        break;
    }
  }
  void move(bool down, int delta, Bytes& out) {
    level_ = std::clamp(down ? level_ - delta : level_ + delta, 0, 255);
    out.push_back(static_cast<uint8_t>(level_));
  }
  void four_bit(int code, Bytes& out) {
    const int m = code & 7;
    move(code & 8, m * k_ + k_ / 2, out);
    if (m == 0) k_ = std::max(1, k_ / 2);
    if (m >= 5) k_ = std::min(8, k_ * 2);
  }
  void two_six(int code, int magnitude_bits, Bytes& out) {
    const int m = code & ((1 << magnitude_bits) - 1);
    move((code >> magnitude_bits) & 1, m * k_ + k_ / 2, out);
    if (m == 0) k_ = std::max(1, k_ / 2);
    if (m == 3) k_ = std::min(16, k_ * 2);
  }
  void two_bit(int code, Bytes& out) {
    const bool down = code & 2;
    if ((code & 1) == 0) {
      k_ /= 2;
      if (k_ == 0) {
        k_ = 1;
        out.push_back(static_cast<uint8_t>(level_));
        return;
      }
      move(down, k_, out);
    } else {
      move(down, k_ + k_ / 2, out);
      k_ = std::min(32, k_ * 2);
    }
  }
  uint8_t pack_;
  int level_ = 0;
  int k_ = 1;
};

// A tone that rises in pitch, so every part of the clip is different.
Bytes sweep(uint32_t count) {
  Bytes out(count);
  double phase = 0;
  for (uint32_t i = 0; i < count; ++i) {
    phase += 0.02 + 0.2 * i / count;
    out[i] = static_cast<uint8_t>(128 + std::lround(100 * std::sin(phase)));
  }
  return out;
}

TEST(CardRun, EveryPackIsDecodedSampleForSampleAndInFull) {
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder dir;
  zmw::AnimationV3 film;
  film.pictures = {zmw::solid_picture(8, 8, 1)};
  Bytes expected;
  // The driver's interrupt test sends one byte to the DAC: its status
  // word's low byte, 0 before anything played.
  expected.push_back(0);
  for (uint8_t pack = 0; pack <= 3; ++pack) {
    const Bytes sound = sweep(1201 + 300u * pack);
    Bytes data = sound;
    if (pack != 0) data = zmw::AdpcmEncoder(pack).start(sound);
    zmw::Clip clip;
    clip.data = zmw::VoiceClipBuilder().voice(RATE_8000, pack, data).end().bytes();
    film.clips.push_back(clip);
    const Bytes heard = pack == 0 ? data : ReferenceDecoder(pack).decode_block(data);
    // The encoder keeps close to the sound; the decoder is what is checked.
    EXPECT_EQ(heard.size(), pack == 0 ? sound.size() : 1 + (data.size() - 1) * (pack + 1u));
    expected.insert(expected.end(), heard.begin(), heard.end());
    film.frames.insert(film.frames.end(), {CMD_SOUND_ONCE, pack, CMD_WAIT_SOUND});
  }
  film.frames.push_back(CMD_END);
  write_file(dir.path("FILM.ZM"), zmw::write_v3(film));
  write_file(dir.path("run.txt"), "wait 3000\nquit\n");
  make_folder(dir.path("out"));
  RunResult r = run_program(
      built_program("zmview"),
      {"--display=none", "--clock=sim", "--dsp-out=out/dsp.raw", "--script=run.txt", "FILM"},
      dir.path(""), {"XDG_CONFIG_HOME=" + dir.path("cfg")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string raw = read_text(dir.path("out/dsp.raw"));
  const Bytes got(raw.begin(), raw.end());
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "sample " << i;
}

}  // namespace
