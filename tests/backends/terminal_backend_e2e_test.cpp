// The terminal backend in a real terminal: the probe program runs in a tmux
// pane of our own, keys come from send-keys, the screen from capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/backends/probe_program.h"
#include "tests/support/e2e/host_files.h"
#include "tests/support/e2e/process.h"
#include "tests/support/e2e/temp_folder.h"
#include "tests/support/e2e/tmux_pane.h"

namespace {

// The limit for each wait on its own, not for a whole test: start() waits twice with it, and
// ended() once more.
constexpr double START_SECONDS = 20;

// The probe in a tmux pane, in a shell that notes the terminal's modes
// before and after, and the probe's exit status.
class ProbePane {
 public:
  // The folder is held by reference, so it must outlive this object; the tests declare it first.
  explicit ProbePane(const TempFolder& folder) : folder_(folder), record_(folder) {}

  // With `job_control` the commands are typed into an interactive bash, so
  // the probe runs as a job that can be stopped and continued.
  bool start(bool keep_final_screen = false, bool job_control = false) {
    // The probe must write the very file that log() reads, so path("") has to end in a separator
    // for f + "log" to equal path("log").
    std::string f = folder_.path("");
    std::string command =
        std::string(keep_final_screen ? "export ZM_PROBE_KEEP=1; " : "") +
        "unset DISPLAY WAYLAND_DISPLAY; export SHELL=/bin/sh COLORTERM=truecolor; " +
        record_.before_command() + "; ZM_PROBE_LOG=" + f + "log " + probe_program() +
        " --display=terminal";
    // Without job control one command line does it all, and the final sleep keeps the pane open so
    // its screen can be captured after the probe ends. With job control after_command() is left
    // out, because bash would go on to it as soon as the probe stopped; the test types it after
    // the probe has ended.
    std::string session = job_control ? "bash --norc --noprofile -i"
                                      : command + "; " + after_command() + "; exec sleep 600";
    bool ok = pane_.start(session);
    if (ok && job_control) {
      pane_.type(command);
      pane_.send("Enter");
    }
    // The log is checked first, then the pane: READY shows that the probe runs and gives its pid,
    // the title that its screen has reached the terminal.
    return ok && wait_until([&] { return log_has("READY"); }, START_SECONDS) &&
           pane_.shows("BACKEND PROBE", START_SECONDS);
  }

  // Notes the probe's exit status and the modes it left.
  std::string after_command() const { return record_.after_command(); }

  TmuxPane& pane() { return pane_; }
  // Reads the file anew on every call, so a condition given to wait_until sees lines the probe has
  // added since.
  std::vector<std::string> log() const { return read_lines(folder_.path("log")); }
  std::string last_logged() const {
    std::vector<std::string> lines = log();
    return lines.empty() ? std::string() : lines.back();
  }
  bool log_has(const std::string& prefix) const {
    for (const std::string& line : log()) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  // Takes the number after "READY ", so "READY 1234" gives 1234. Without such a line it returns
  // -1, which must not reach kill(): there it stands for every process the user may signal.
  pid_t probe_pid() const {
    for (const std::string& line : log()) {
      if (line.rfind("READY ", 0) == 0) return std::stoi(line.substr(6));
    }
    return -1;
  }
  bool ended() const { return record_.ended(START_SECONDS); }
  std::string status() const { return record_.status(); }
  bool modes_restored() const { return record_.modes_restored(); }

 private:
  const TempFolder& folder_;
  PaneRunRecord record_;
  // Declared last and so destroyed first, while the record and the folder its commands write to
  // still exist.
  TmuxPane pane_;
};

bool have_tmux() { return tool_available("tmux"); }

TEST(TerminalEndToEnd, ShowsTheScreenReadsKeysAndLeavesTheTerminalAsFound) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempFolder folder;
  ProbePane probe(folder);
  TmuxPane& pane = probe.pane();
  ASSERT_TRUE(probe.start());
  EXPECT_EQ(pane.modes(), "1 0");  // alternate screen, cursor hidden

  std::vector<std::string> rows = pane.capture_lines();
  ASSERT_GE(rows.size(), 14u);
  std::string line;
  for (int i = 0; i < 39; ++i) line += "─";
  EXPECT_EQ(tail_from(rows[3], 10), "┌" + line + "┐▄");
  // substr counts bytes, not characters: the bar takes 3 in UTF-8 and " Frame text" 11, which
  // makes 14.
  EXPECT_EQ(tail_from(rows[5], 10).substr(0, 14), "│ Frame text");
  EXPECT_EQ(tail_from(rows[9], 10), "└" + line + "┘█");
  // Escape, bell, CSI and the rest arrive as their code page pictures.
  EXPECT_EQ(rows[13], "  RAW: ←•¢←[2J◘♪◙ ⌂");

  std::string coloured = pane.capture(true);
  // The 6-bit DAC values are scaled to 8 bits: 22 * 255 / 63 is about 89 and 35 * 255 / 63 about
  // 142.
  EXPECT_NE(coloured.find("48;2;0;89;142"), std::string::npos);     // DAC 1 = (0, 22, 35)
  EXPECT_NE(coloured.find("48;2;170;170;170"), std::string::npos);  // the window
  EXPECT_NE(coloured.find("38;2;255;255;255m\x1b[48;2;170;0;0"), std::string::npos);

  // Pairs of tmux key name and logged code: scan code in the high byte, character in the low one.
  // "a" and "A" share scan code 1E and differ in 61 and 41; keys without a character, such as F1,
  // end in 00.
  const std::pair<const char*, const char*> keys[] = {
      {"F1", "3B00"},     {"Up", "4800"},    {"Down", "5000"}, {"Left", "4B00"},
      {"Right", "4D00"},  {"Home", "4700"},  {"End", "4F00"},  {"PPage", "4900"},
      {"NPage", "5100"},  {"IC", "5200"},    {"DC", "5300"},   {"F5", "3F00"},
      {"F10", "4400"},    {"F12", "8600"},   {"S-F1", "5400"}, {"C-F1", "5E00"},
      {"Escape", "011B"}, {"a", "1E61"},     {"A", "1E41"},    {"+", "0D2B"},
      {"*", "092A"},      {"Enter", "1C0D"}, {"Tab", "0F09"},  {"BSpace", "0E08"},
  };
  // The READY line holds a pid that differs on each run, so it is copied from the log and the
  // whole log can be compared at the end.
  std::vector<std::string> expected = {line_at(probe.log(), 0)};
  for (auto [name, code] : keys) {
    pane.send(name);
    expected.push_back(code);
    // A lone Esc is told from a sequence by the pause after it.
    ASSERT_TRUE(wait_until([&] { return probe.log().size() == expected.size(); }, 10)) << name;
  }
  EXPECT_EQ(probe.log(), expected);

  // A terminal shrunk below the screen says so until it is large enough again,
  // and the screen is then drawn anew.
  pane.tmux({"resize-window", "-x", "60", "-y", "15"});
  // The row count shows that tmux has applied the new size, so the checks below don't look at the
  // old screen.
  ASSERT_TRUE(wait_until([&] { return pane.capture_lines().size() == 15; }, 10));
  ASSERT_TRUE(pane.shows("make the terminal at least 80 × 25", 10));
  EXPECT_EQ(pane.capture().find("BACKEND PROBE"), std::string::npos);
  // High enough but one column too narrow, so the width alone must keep the message up.
  pane.tmux({"resize-window", "-x", "79", "-y", "30"});
  ASSERT_TRUE(wait_until([&] { return pane.capture_lines().size() == 30; }, 10));
  EXPECT_TRUE(pane.shows("make the terminal at least 80 × 25", 10));
  pane.tmux({"resize-window", "-x", "100", "-y", "30"});
  ASSERT_TRUE(wait_until([&] { return line_at(pane.capture_lines(), 13) == rows[13]; }, 10));
  EXPECT_EQ(line_at(pane.capture_lines(), 3), rows[3]);
  EXPECT_EQ(pane.capture().find("make the terminal"), std::string::npos);

  pane.send("g");
  // Each cell shows two pixels, one above the other: the upper half block in the foreground colour
  // and the background below it. Equal colours in both, as checked next, mean two pixels alike.
  ASSERT_TRUE(wait_until([&] { return pane.capture().rfind("▀▀▀▀", 0) == 0; }, 10));
  std::string picture = pane.capture(true);
  EXPECT_NE(picture.find("38;2;170;0;0m\x1b[48;2;170;0;0m▀"), std::string::npos);
  EXPECT_NE(picture.find("38;2;255;255;255m\x1b[48;2;255;255;255m▀"), std::string::npos);

  pane.send("q");
  ASSERT_TRUE(probe.ended());
  EXPECT_EQ(probe.status(), "0\n");
  EXPECT_TRUE(probe.modes_restored());
  // The reverse of the "1 0" seen while the probe ran: normal screen, cursor shown.
  EXPECT_EQ(pane.modes(), "0 1");
  EXPECT_EQ(pane.capture().find("BACKEND PROBE"), std::string::npos);
}

TEST(TerminalEndToEnd, AConsoleProgramLeavesItsLastScreenBehind) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempFolder folder;
  ProbePane probe(folder);
  TmuxPane& pane = probe.pane();
  ASSERT_TRUE(probe.start(true));
  pane.send("q");
  ASSERT_TRUE(probe.ended());
  EXPECT_TRUE(probe.modes_restored());
  // The normal screen is back, so the text found below was left there and is not the alternate
  // screen still showing.
  EXPECT_EQ(pane.modes(), "0 1");
  std::string screen = pane.capture();
  EXPECT_NE(screen.find("BACKEND PROBE"), std::string::npos);
  EXPECT_NE(screen.find("│ Frame text"), std::string::npos);
  EXPECT_NE(screen.find("RAW: ←•¢←[2J◘♪◙ ⌂"), std::string::npos);
  EXPECT_NE(screen.find("  KEYS:\n"), std::string::npos);
}

TEST(TerminalEndToEnd, SignalsLeaveTheTerminalAsFound) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  // Each signal gets a fresh folder and pane, so no log or status of the run before can satisfy a
  // wait.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    TempFolder folder;
    ProbePane probe(folder);
    TmuxPane& pane = probe.pane();
    ASSERT_TRUE(probe.start()) << signal_number;
    pid_t pid = probe.probe_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, signal_number), 0);
    ASSERT_TRUE(probe.ended()) << signal_number;
    // A shell reports a program ended by signal n as 128 + n: 143 for SIGTERM, 130 for SIGINT, 129
    // for SIGHUP.
    EXPECT_EQ(probe.status(), std::to_string(128 + signal_number) + "\n");
    EXPECT_TRUE(probe.modes_restored()) << signal_number;
    EXPECT_EQ(pane.modes(), "0 1") << signal_number;
  }
}

TEST(TerminalEndToEnd, AStopGivesTheTerminalBackAndContinuingTakesItAgain) {
  if (!have_tmux() || !tool_available("bash")) GTEST_SKIP() << "tmux or bash is not installed";
  TempFolder folder;
  ProbePane probe(folder);
  TmuxPane& pane = probe.pane();
  ASSERT_TRUE(probe.start(false, true));
  pid_t pid = probe.probe_pid();
  ASSERT_GT(pid, 0);

  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(wait_until([&] { return pane.modes() == "0 1"; }, 10));
  // Bash prints this once it has noticed the stop and reads commands again; only then can it take
  // the "fg" typed next.
  ASSERT_TRUE(wait_until([&] { return pane.capture().find("Stopped") != std::string::npos; }, 10));

  pane.type("fg");
  pane.send("Enter");
  ASSERT_TRUE(wait_until([&] { return pane.modes() == "1 0"; }, 10));
  ASSERT_TRUE(
      wait_until([&] { return pane.capture().find("BACKEND PROBE") != std::string::npos; }, 10));
  // A key that arrives as its code shows that the probe reads the keyboard again, not just that it
  // has redrawn.
  pane.send("F1");
  ASSERT_TRUE(wait_until([&] { return probe.last_logged() == "3B00"; }, 10));
  pane.send("q");
  // Signal 0 sends nothing and only asks whether the process exists. The call fails once bash has
  // collected the ended job, so the command typed next goes to bash and not to the probe.
  ASSERT_TRUE(wait_until([&] { return kill(pid, 0) != 0; }, 10));
  pane.type(probe.after_command());
  pane.send("Enter");
  ASSERT_TRUE(probe.ended());
  EXPECT_EQ(probe.status(), "0\n");
  EXPECT_TRUE(probe.modes_restored());
}

TEST(TerminalEndToEnd, TheDosShellGetsTheTerminalAsFoundAndGivesItBack) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempFolder folder;
  ProbePane probe(folder);
  TmuxPane& pane = probe.pane();
  ASSERT_TRUE(probe.start());
  pane.send("s");
  // The shell's prompt on the normal screen, in the modes we found.
  ASSERT_TRUE(wait_until([&] { return pane.modes() == "0 1"; }, 10));
  // stty -g prints all the terminal's settings as one string, so comparing it with the one noted
  // before the probe covers each of them. A bare exit passes on the status of stty.
  pane.type("stty -g > " + folder.path("shell") + "; exit");
  pane.send("Enter");
  ASSERT_TRUE(wait_until([&] { return probe.log_has("SHELL"); }, 10));
  EXPECT_EQ(probe.last_logged(), "SHELL 0");
  EXPECT_EQ(read_text(folder.path("shell")), read_text(folder.path("before")));
  // Ours again: alternate screen, raw keys, the whole screen drawn anew.
  ASSERT_TRUE(wait_until([&] { return pane.modes() == "1 0"; }, 10));
  ASSERT_TRUE(
      wait_until([&] { return pane.capture().find("BACKEND PROBE") != std::string::npos; }, 10));
  EXPECT_NE(pane.capture().find("RAW: ←•¢←[2J◘♪◙ ⌂"), std::string::npos);
  // The shell has ended by now, so this key must reach the probe, in raw mode once more.
  pane.send("F1");
  ASSERT_TRUE(wait_until([&] { return probe.last_logged() == "3B00"; }, 10));
  pane.send("q");
  ASSERT_TRUE(probe.ended());
  EXPECT_TRUE(probe.modes_restored());
}

}  // namespace
