#pragma once
// A terminal of our own: a tmux server on a private socket with one pane,
// keys from send-keys, the screen from capture-pane. Every tmux command
// runs under a time limit; the server and its socket go with the object.
#include <string>
#include <vector>

#include "tests/support/e2e/temp_folder.h"

class TmuxPane {
 public:
  TmuxPane();
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  static constexpr int DEFAULT_COLUMNS = 100;
  static constexpr int DEFAULT_ROWS = 30;

  // Starts a pane running `shell_command` (tmux hands it to the shell).
  bool start(const std::string& shell_command, int columns = DEFAULT_COLUMNS,
             int rows = DEFAULT_ROWS);
  // One tmux command on our server; its standard output.
  std::string tmux(const std::vector<std::string>& args) const;
  // Keys by tmux's names ("F1", "Escape", "C-c"), one argument each.
  void send(const std::string& key) const;
  // Text typed as it stands.
  void type(const std::string& text) const;
  // The pane as text; with `colours`, with the SGR sequences of its colours.
  std::string capture(bool colours = false) const;
  std::vector<std::string> capture_lines() const;
  // "alternate-screen cursor-shown", as "1 0".
  std::string modes() const;
  bool shows(const std::string& text, double seconds) const;
  bool stops_showing(const std::string& text, double seconds) const;

 private:
  TempFolder socket_folder_;
  std::string socket_;
};

// What the shell around a program in a pane notes in `folder`: the
// terminal's modes before and after it ran, and its exit status.
class PaneRunRecord {
 public:
  explicit PaneRunRecord(const TempFolder& folder) : folder_(folder) {}
  // Shell commands to put before and after the program.
  std::string before_command() const;
  std::string after_command() const;
  // Waits for the after command to have run.
  bool ended(double seconds) const;
  std::string status() const;
  bool modes_restored() const;

 private:
  const TempFolder& folder_;
};
