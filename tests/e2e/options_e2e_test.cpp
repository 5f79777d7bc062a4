// Host options the programs refuse: status 2, one line on standard error
// naming the program, and nothing else done (no screen, no script, no
// settings file). --help and --version answer on standard output; a dump
// that cannot be written is reported and the run goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

// A viewer run in a folder of its own, with a script that leaves traces.
class ViewerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
    // Were the options ignored, this script would dump the screen and quit
    // the browser with Esc, which writes the settings.
    write_file(dir_.path("ok.txt"), "wait 500\ndump-text shown.txt\nkey ESC\n");
    write_file(dir_.path("bad.txt"), "wait 500\ndump-text shown.txt\njump 3\nkey ESC\n");
  }
  RunResult run(const std::vector<std::string>& args) const {
    return run_program(built_program("zmview"), args, dir_.path(""),
                       {"XDG_CONFIG_HOME=" + dir_.path("cfg"), "DISPLAY=", "WAYLAND_DISPLAY="});
  }
  void expect_nothing_done() const {
    EXPECT_FALSE(file_exists(dir_.path("shown.txt")));
    EXPECT_FALSE(file_exists(dir_.path("cfg")));
  }
  TempFolder dir_;
};

// A command line that cannot be read says so and where to look, as GNU
// programs do; a script that cannot be used is named in one line.
TEST_F(ViewerRun, RefusedOptionsGiveStatusTwoAndTheReasonOnStandardError) {
  const struct {
    std::vector<std::string> args;
    bool command_line;  // else the script
  } cases[] = {
      {{"--script=ok.txt", "--display=tv"}, true},
      {{"--script=ok.txt", "--display"}, true},
      {{"--script=ok.txt", "--clock=fast"}, true},
      {{"--script=ok.txt", "--frobnicate"}, true},
      {{"--script=ok.txt", "--help=yes"}, true},
      {{"--script=ok.txt", "--machine=heap=1"}, true},
      {{"--script=ok.txt", "--machine=drive=Q:/no/such/folder"}, true},
      {{"--script=ok.txt", "--machine=colour=red"}, true},
      {{"--script=ok.txt", "--display=none", "FILM", "--clock="}, true},
      {{"--display=none", "--script=missing.txt"}, false},
      {{"--display=none", "--script=."}, false},
      {{"--display=none", "--script="}, true},
      {{"--display=none", "--script=bad.txt"}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), c.command_line ? 2u : 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("zmview: ", 0), 0u) << r.err;
    if (c.command_line) {
      EXPECT_EQ(lines[1], "Try 'zmview --help' for more information.");
    }
    expect_nothing_done();
  }
}

// Asked for by name, a display that cannot start is said in one line, with
// the status of a screen that could not be shown.
TEST_F(ViewerRun, ADisplayAskedForThatCannotStartGivesStatusOne) {
  for (const char* display : {"--display=window", "--display=terminal"}) {
    SCOPED_TRACE(display);
    RunResult r = run({"--script=ok.txt", display});  // standard output is a file
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("zmview: ", 0), 0u) << r.err;
    expect_nothing_done();
  }
}

TEST_F(ViewerRun, WithoutTheFaultTheSameRunDoesItsWork) {
  RunResult r = run({"--script=ok.txt", "--display=none"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(file_exists(dir_.path("shown.txt")));
  EXPECT_TRUE(file_exists(dir_.path("cfg/zmview/ZMVIEW.CFG")));
}

TEST_F(ViewerRun, TheScriptLineThatCannotBeReadIsNamed) {
  RunResult r = run({"--display=none", "--script=bad.txt"});
  EXPECT_NE(r.err.find("bad.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find('3'), std::string::npos) << r.err;  // the culprit, on line 3
}

TEST_F(ViewerRun, ADumpThatCannotBeWrittenIsReportedAndTheScriptGoesOn) {
  write_file(dir_.path("dumps.txt"),
             "wait 500\ndump-text no/such/folder/a.txt\ndump-png no/such/b.png\n"
             "dump-text shown.txt\nkey ESC\n");
  RunResult r = run({"--display=none", "--script=dumps.txt"});
  // The run goes on to its end, and says at the end that it failed.
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines = lines_of(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_NE(lines[0].find("no/such/folder/a.txt"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("no/such/b.png"), std::string::npos) << lines[1];
  EXPECT_TRUE(file_exists(dir_.path("shown.txt")));
  EXPECT_TRUE(file_exists(dir_.path("cfg/zmview/ZMVIEW.CFG")));
}

TEST(ProgramInformation, HelpAndVersionAnswerOnStandardOutput) {
  for (const char* name : {"zmview", "zm-conv", "zmconv12"}) {
    SCOPED_TRACE(name);
    if (!file_exists(built_program(name))) GTEST_SKIP() << name << " not built";
    TempFolder dir;
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir.path("cfg")};
    // The options answer before anything else, whatever follows them.
    RunResult help =
        run_program(built_program(name), {"--help", "--display=none"}, dir.path(""), env);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind(std::string("Usage: ") + name + " ", 0), 0u) << help.out;
    for (const char* option :
         {"--display=", "--clock=", "--machine=", "--script=", "--help", "--version"}) {
      EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }

    RunResult version = run_program(built_program(name), {"--version"}, dir.path(""), env);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, std::string(name) + " " + ZM_PROJECT_VERSION + "\n");
    EXPECT_EQ(run_program(built_program(name), {"-V"}, dir.path(""), env).out, version.out);
    RunResult short_help = run_program(built_program(name), {"-h"}, dir.path(""), env);
    EXPECT_EQ(short_help.status, 0);
    EXPECT_EQ(short_help.out, help.out);
    EXPECT_FALSE(file_exists(dir.path("cfg")));
  }
}

// Each program's help lists what it takes: the converters show text and
// make no sound, and say what their pattern, HIDDEN and statuses are.
TEST(ProgramInformation, EachHelpListsWhatItsProgramTakes) {
  const struct {
    const char* name;
    std::vector<std::string> has, lacks;
  } cases[] = {
      {"zmview",
       {"--audio-out=", "--dsp-out=", "--scale=", "mic=", "Alt+Enter", "Ctrl+F5", "Exit status"},
       {}},
      {"zm-conv",
       {"PATTERN", "HIDDEN", "Exit status", "3 a file could not be converted"},
       {"--audio", "--dsp-out", "--scale", "--terminal-graphics", "mic=", "card="}},
      {"zmconv12",
       {"PATTERN", "Exit status", "3 a file could not be converted"},
       {"--audio", "--dsp-out", "--scale", "--terminal-graphics", "mic=", "card=", "HIDDEN"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!file_exists(built_program(c.name))) GTEST_SKIP() << c.name << " not built";
    RunResult help = run_program(built_program(c.name), {"--help"});
    ASSERT_EQ(help.status, 0);
    for (const std::string& text : c.has) EXPECT_NE(help.out.find(text), std::string::npos) << text;
    for (const std::string& text : c.lacks)
      EXPECT_EQ(help.out.find(text), std::string::npos) << text;
  }
}

}  // namespace
