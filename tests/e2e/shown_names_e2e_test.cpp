// Names and values from outside reach the terminal escaped in every
// program's messages: a title change, a screen clear or a C1 control in a
// file name or in ZM_MACHINE is shown as \xNN, never sent raw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

// The bytes that would act on a terminal: ESC, BEL, a raw CSI, a CSI in UTF-8.
bool acts_on_a_terminal(const std::string& text) {
  return text.find('\x1B') != std::string::npos || text.find('\x07') != std::string::npos ||
         text.find('\x9B') != std::string::npos;
}

TEST(ShownNames, NoProgramSendsAHostileNameRawToTheTerminal) {
  const std::string hostile =
      "\x1B]0;owned\x07\x1B[2J\x9B"
      "2J\xC2\x9B";
  const struct {
    const char* program;
    std::vector<std::string> args;
    std::vector<std::string> env;
  } cases[] = {
      {"zm-info", {hostile + ".zm"}, {}},
      {"zm-export", {hostile + ".zm", "out.mp4"}, {}},
      {"zm-thumbnail", {hostile + ".zm", "out.png"}, {}},
      {"zmview", {"--display=none", "--script=" + hostile}, {}},
      {"zmview", {"--display=none"}, {"ZM_MACHINE=--machine=heap=" + hostile}},
      {"zm-conv", {"--display=none", "--audio-out=" + hostile + "/a.wav"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    if (!file_exists(built_program(c.program))) continue;
    TempFolder dir;
    RunResult r = run_program(built_program(c.program), c.args, dir.path(""), c.env);
    EXPECT_NE(r.status, 0);
    EXPECT_NE((r.err + r.out).find("\\x1B]0;owned\\x07"), std::string::npos) << r.err << r.out;
    EXPECT_FALSE(acts_on_a_terminal(r.err)) << r.err;
    EXPECT_FALSE(acts_on_a_terminal(r.out)) << r.out;
  }
}

}  // namespace
