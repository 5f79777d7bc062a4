#pragma once
// A one-line progress bar on standard error, only when that is a terminal:
// the film's virtual time played, against the most it may run when known.
#include "platform/machine/clock.h"

class Progress {
 public:
  // `total` 0: not known (a film that ends by itself).
  Progress(bool wanted, Nanos total);
  ~Progress();
  // Whether anything is drawn at all: asked for, and standard error a terminal.
  bool shown() const { return on_; }
  void set_total(Nanos total) { total_ = total; }
  void show(Nanos played);

 private:
  bool on_ = false;
  Nanos total_ = 0;
  Nanos next_ = 0;
  bool drawn_ = false;
};
