#pragma once
// A terminal played by the test itself: the program runs on a pseudo
// terminal of a given size, everything it writes is kept, and the test
// types (or answers the program's queries) by writing to it. The program is
// killed with its process group when the object goes.
#include <sys/types.h>

#include <string>
#include <vector>

class PtyTerminal {
 public:
  PtyTerminal() = default;
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // `env` (NAME=value) is added to this process's environment.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& folder, int columns, int rows);
  // Reads what the program wrote for up to `seconds`, or until `text` has
  // arrived (past `from`); true if it did.
  bool wait_for(const std::string& text, double seconds, size_t from = 0);
  // Everything the program wrote so far.
  const std::string& output() const { return output_; }
  void write(const std::string& bytes) const;
  // Sends the signal `number` to the program (not to its children).
  void signal(int number) const;
  // Exit status (128 + signal), or -1 if it did not end within `seconds`.
  int wait_exit(double seconds);

 private:
  void read_some(int timeout_ms);
  int master_ = -1;
  pid_t pid_ = -1;
  std::string output_;
};
