// An output the user asked for and did not get is a failure: the viewer
// says why and ends with status 1, never 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

constexpr int EXIT_OUTPUT_FAILED = 1;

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
    write_endless_sounding_film(dir.path("FILM.ZM"), false);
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
