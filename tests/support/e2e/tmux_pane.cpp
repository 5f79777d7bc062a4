/*
 * Drives a tmux server through separate command runs, all naming the same private socket, and
 * reads the pane back as text. Waiting is done by capturing the pane again until a text appears or
 * goes. The run record works apart from that, through small files the pane's shell writes around
 * the program.
 */
#include "tests/support/e2e/tmux_pane.h"

#include "tests/support/e2e/host_files.h"
#include "tests/support/e2e/process.h"

namespace {
constexpr double TMUX_COMMAND_SECONDS = 10;
}  // namespace

TmuxPane::TmuxPane() : socket_(socket_folder_.path("tmux")) {}

// The body runs before the members are destroyed, so the socket's folder is still there for this
// last command.
TmuxPane::~TmuxPane() { tmux({"kill-server"}); }

bool TmuxPane::start(const std::string& shell_command, int columns, int rows) {
  // "-f /dev/null" keeps the user's tmux settings out, and "-d" is needed because the test has no
  // terminal to attach.
  RunResult r = run_program("tmux",
                            {"-f", "/dev/null", "-S", socket_, "new-session", "-d", "-x",
                             std::to_string(columns), "-y", std::to_string(rows), shell_command},
                            "", {}, TMUX_COMMAND_SECONDS);
  return r.status == 0;
}

std::string TmuxPane::tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> all = {"-S", socket_};
  all.insert(all.end(), args.begin(), args.end());
  return run_program("tmux", all, "", {}, TMUX_COMMAND_SECONDS).out;
}

void TmuxPane::send(const std::string& key) const { tmux({"send-keys", key}); }

// With "-l" the text is not looked up as key names, so "Enter" is typed as five letters.
void TmuxPane::type(const std::string& text) const { tmux({"send-keys", "-l", text}); }

std::string TmuxPane::capture(bool colours) const {
  std::vector<std::string> args = {"capture-pane", "-p"};
  if (colours) args.push_back("-e");
  return tmux(args);
}

std::vector<std::string> TmuxPane::capture_lines() const { return lines_of(capture()); }

std::string TmuxPane::modes() const {
  std::string s = tmux({"display", "-p", "#{alternate_on} #{cursor_flag}"});
  return s.substr(0, s.find('\n'));
}

bool TmuxPane::shows(const std::string& text, double seconds) const {
  return wait_until([&] { return capture().find(text) != std::string::npos; }, seconds);
}

bool TmuxPane::stops_showing(const std::string& text, double seconds) const {
  return wait_until([&] { return capture().find(text) == std::string::npos; }, seconds);
}

std::string PaneRunRecord::before_command() const { return "stty -g > " + folder_.path("before"); }

std::string PaneRunRecord::after_command() const {
  // The status is saved first, as the next command would replace $?. The "after" file comes last
  // because ended() takes it as the sign that everything is written.
  return "echo $? > " + folder_.path("status") + "; stty -g > " + folder_.path("after");
}

bool PaneRunRecord::ended(double seconds) const {
  // The shell creates the file empty before stty fills it, so existing is not enough.
  return wait_until([&] { return !read_text(folder_.path("after")).empty(); }, seconds);
}

std::string PaneRunRecord::status() const { return read_text(folder_.path("status")); }

bool PaneRunRecord::modes_restored() const {
  std::string before = read_text(folder_.path("before"));
  // An empty "before" means the modes were not recorded, and two empty files must not pass as
  // equal.
  return !before.empty() && before == read_text(folder_.path("after"));
}
