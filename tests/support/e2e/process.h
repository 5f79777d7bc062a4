#pragma once
// Host processes for the end-to-end tests, started without a shell and
// always under a time limit: a program that hangs is killed (with every
// process it started) and fails its test instead of holding up the suite.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

constexpr double DEFAULT_RUN_SECONDS = 20;
// Standard output and error are kept up to this much each.
constexpr size_t MAX_CAPTURE_BYTES = size_t{16} << 20;

struct RunResult {
  int status = -1;  // exit status, 128 + signal, -1 if killed for taking too long
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Runs `program` with `args` in `folder` (the current one when ""), with
// `env` (NAME=value) added to the environment, standard input from
// /dev/null, standard output and error captured apart.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder = "", const std::vector<std::string>& env = {},
                      double seconds = DEFAULT_RUN_SECONDS);
// Runs `body` in a forked copy of this process, captured as run_program
// captures a program; its return value is the exit status.
RunResult run_in_child(const std::function<int()>& body, double seconds = DEFAULT_RUN_SECONDS);

// A piece of a test run in a forked copy of this process (with the machine
// as it stands), its findings sent back through `report` rather than its
// standard output, which it keeps. A call that hangs (or a resource limit
// that kills) fails the test and never the suite.
struct ForkedResult {
  bool finished = false;  // false: killed at the time limit
  int status = -1;        // exit status, or 128 + signal
  std::string report;     // what the child wrote to `report`
};
using ReportFunction = std::function<void(const std::string&)>;
ForkedResult run_forked(double seconds, const std::function<int(const ReportFunction&)>& body);

// `name` is an executable file on PATH (or a path to one).
bool tool_available(const std::string& name);
// Polls `ready` every few milliseconds for up to `seconds` of host time.
bool wait_until(const std::function<bool()>& ready, double seconds);

// A program left running while the test talks to it: standard output and
// error go to `output_path`, descriptor 3 to `fd3_path` when given. It is
// stopped (TERM, then KILL) when the object goes, if it has not ended.
class BackgroundProcess {
 public:
  BackgroundProcess() = default;
  ~BackgroundProcess() { stop(); }
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& output_path, const std::string& fd3_path = "");
  bool running() const { return pid_ > 0; }
  // Sends the signal `number` to the program (not to its children).
  void signal(int number) const;
  // Exit status, 128 + signal, or -1 if it has not ended within `seconds`.
  int wait(double seconds);
  // Sends `number` to the program alone (not to what it started).
  void signal(int number);
  void stop();

 private:
  pid_t pid_ = -1;
};
