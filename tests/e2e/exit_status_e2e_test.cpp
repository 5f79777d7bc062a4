// An output the user asked for and did not get is a failure: the viewer
// says why and ends with status 1, never 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"

namespace {

constexpr uint8_t RATE_8000 = 131;
constexpr int EXIT_OUTPUT_FAILED = 1;

// A clip on the card for as long as the run lasts.
void write_sounding_film(const TempFolder& folder) {
  zmw::AnimationV3 a;
  a.pictures = {zmw::solid_picture(64, 64, 4), zmw::solid_picture(64, 64, 2)};
  zmw::Clip clip;
  clip.data = zmw::VoiceClipBuilder().voice(RATE_8000, 0, zmw::Bytes(4000, 0xC0)).end().bytes();
  a.clips = {clip};
  a.frames = {CMD_SOUND_LOOP, 0, 0, 1};
  write_file(folder.path("FILM.ZM"), zmw::write_v3(a));
}

TEST(ExitStatus, AnOutputThatCannotBeWrittenEndsWithStatusOne) {
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  const struct {
    const char* what;
    std::string options;
    std::string script;
    const char* said;  // in what standard error says; "" for a good run
  } cases[] = {
      {"a run that makes everything", "--audio-out=out/heard.wav --dsp-out=out/dsp.raw",
       "wait 3000\ndump-text out/screen.txt\nquit\n", ""},
      // Files may grow to 8 KB: the disk is full past that.
      {"a full disk under the WAV", "--audio-out=out/heard.wav", "wait 3000\nquit\n",
       "/out/heard.wav: File too large"},
      {"a full disk under the DSP's samples", "--dsp-out=out/dsp.raw", "wait 3000\nquit\n",
       "/out/dsp.raw: File too large"},
      {"a dump into a folder that is not there", "",
       "wait 500\ndump-text out/none/screen.txt\nquit\n", "cannot write out/none/screen.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    write_sounding_film(dir);
    make_folder(dir.path("out"));
    write_file(dir.path("run.txt"), c.script);
    const bool good = c.said[0] == '\0';
    // The size limit stands for a full disk (its signal ignored, as writes
    // then fail as they do on one).
    RunResult r = run_program("/bin/sh",
                              {"-c", std::string("trap '' XFSZ; ") + (good ? "" : "ulimit -f 8; ") +
                                         "exec " + built_program("zmview") +
                                         " --display=none --script=run.txt " + c.options + " FILM"},
                              dir.path(""), {"XDG_CONFIG_HOME=" + dir.path("cfg")});
    if (good) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.status, EXIT_OUTPUT_FAILED) << r.err;
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
  }
}

}  // namespace
