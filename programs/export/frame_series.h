#pragma once
// The numbered pictures of --frames, written apart in a hidden folder beside
// their places and put there together at the end: a run that fails part-way
// leaves the older pictures of those names as they were, and nothing new.
// The hidden folder names its owner, so one a killed export left goes with
// the next export beside it.
#include <functional>
#include <string>
#include <vector>

class FrameSeries {
 public:
  FrameSeries() = default;
  ~FrameSeries() { discard(); }
  FrameSeries(const FrameSeries&) = delete;
  FrameSeries& operator=(const FrameSeries&) = delete;

  // Writes the picture that will stand at `path`, its bytes put into a
  // descriptor by `write`. False with a one-line `error`.
  bool add(const std::string& path, const std::function<bool(int)>& write, std::string& error);
  // Every picture moved to its place, in order.
  bool put_in_place(std::string& error);
  // What was written goes; the places keep what they had.
  void discard();

 private:
  std::string staging_;
  std::vector<std::string> places_;
};
