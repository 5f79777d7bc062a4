#pragma once
// An X display that turns connections away now and then, as a loaded or
// starting server does: a TCP port of our own in front of a real display's
// socket, hanging up on the connections it is told to refuse and passing
// the others through byte for byte (a thread each way, so neither side
// can hold the other up).
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class RefusingDisplayProxy {
 public:
  // `refuse(n)` says whether connection n (from 1) is hung up on.
  explicit RefusingDisplayProxy(std::function<bool(int)> refuse) : refuse_(std::move(refuse)) {}
  ~RefusingDisplayProxy() { stop(); }
  RefusingDisplayProxy(const RefusingDisplayProxy&) = delete;
  RefusingDisplayProxy& operator=(const RefusingDisplayProxy&) = delete;

  // In front of the display `target` (":N", a server on this machine).
  bool start(const std::string& target);
  void stop();
  // "DISPLAY=127.0.0.1:M", for a program's environment.
  std::string variable() const { return "DISPLAY=" + name_; }
  // Connections made so far, refused ones included.
  int connections() const { return connections_.load(); }

 private:
  void serve();

  std::function<bool(int)> refuse_;
  std::string socket_path_, name_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<int> connections_{0};
  std::thread thread_;
  std::vector<int> passing_fds_;  // both ends of every connection passed through
  std::vector<std::thread> passing_;
};
