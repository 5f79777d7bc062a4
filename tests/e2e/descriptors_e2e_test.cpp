// The programs' descriptors: standard input, output and error closed by
// whoever started them take none of the programs' files (a converter's lines
// would go into the recording), and no file of theirs reaches a program they
// start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/e2e/pty_terminal.h"
#include "tests/support/sound_analysis.h"

namespace {

constexpr double RUN_SECONDS = 30;

zmw::AnimationV2 version_two_film() {
  zmw::AnimationV2 a;
  a.screens = {zmw::Bytes(64000, 3)};
  a.frames = {0};
  return a;
}

TEST(Descriptors, ClosedStandardStreamsTakeNoneOfTheRecordings) {
  if (!file_exists(built_program("zm-conv"))) GTEST_SKIP() << "zm-conv not built";
  for (const char* closed : {"0<&- 1>&-", "1>&-", "0<&- 1>&- 2>&-"}) {
    SCOPED_TRACE(closed);
    TempFolder dir;
    make_folder(dir.path("out"));
    write_file(dir.path("FILM.ZM"), zmw::write_v2(version_two_film()));
    RunResult r =
        run_program("/bin/sh",
                    {"-c", std::string("exec ") + closed + " " + built_program("zm-conv") +
                               " --display=none --audio-out=out/heard.wav FILM"},
                    dir.path(""), {}, RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string bytes = read_text(dir.path("out/heard.wav"));
    WavData wav;
    ASSERT_TRUE(parse_wav(bytes, wav)) << bytes.substr(0, 200);
    EXPECT_EQ(wav.data_size + 44, bytes.size());
    EXPECT_EQ(bytes.find("FILM"), std::string::npos) << "the converter's line is in the WAV";
  }
}

// The user's shell (F10) lists what it was handed: its standard streams,
// and nothing of the viewer's (the recording's temporary, its pipes).
TEST(Descriptors, TheShellInheritsOnlyItsStandardStreams) {
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder dir;
  make_folder(dir.path("out"));
  write_file(dir.path("shell.sh"),
             "#!/bin/sh\nexec ls -l /proc/self/fd > " + dir.path("fds.txt") + " 2>&1\n");
  run_program("/bin/chmod", {"+x", dir.path("shell.sh")});
  write_file(dir.path("run.txt"), "wait 1500\nkey F10\nwait 2000\nquit\n");
  PtyTerminal terminal;
  ASSERT_TRUE(terminal.start(
      {built_program("zmview"), "--display=terminal", "--clock=real", "--audio=none",
       "--audio-out=" + dir.path("out/heard.wav"), "--script=" + dir.path("run.txt")},
      {"TERM=xterm-256color", "SHELL=" + dir.path("shell.sh"), "XDG_CONFIG_HOME=" + dir.path("cfg"),
       "DISPLAY=", "WAYLAND_DISPLAY="},
      dir.path(""), 80, 25));
  EXPECT_EQ(terminal.wait_exit(RUN_SECONDS), 0) << terminal.output();
  const std::string listing = read_text(dir.path("fds.txt"));
  ASSERT_NE(listing, "") << "the shell did not run";
  std::vector<std::string> handed;
  for (const std::string& line : lines_of(listing)) {
    size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    std::string number = line.substr(0, arrow);
    number = number.substr(number.rfind(' ') + 1);
    // The listing's own folder.
    if (line.find("/proc/") != std::string::npos) continue;
    if (number != "0" && number != "1" && number != "2") handed.push_back(line);
  }
  EXPECT_EQ(handed, std::vector<std::string>{}) << listing;
}

}  // namespace
