#pragma once
#include "platform/host_only.h"
// The signals that ask a program to end (interrupt, termination, hang-up,
// quit) are noted rather than obeyed on the spot: the machine switches off
// at its next safe point, as from the switch-off key, so what it records is
// finished and put in place, and the process then ends by the signal. A
// second one before that ends the process at once.
#include <initializer_list>

// Catches the four, and `extra` the same way. The handlers only note the
// signal and wake whoever polls the wake descriptor.
void host_stop_signals_catch(std::initializer_list<int> extra = {});
// The first signal that came, or 0.
int host_stop_signal();
// Readable once a signal came (-1 before the catch): a host that sleeps on
// its own input sleeps on this too.
int host_stop_signal_wake_fd();
// Called (from the handler, so async-signal-safe) when a second signal ends
// the process at once: what must be undone even then, as a terminal's
// modes. Up to a few.
void host_stop_signals_undo_at_abrupt_end(void (*undo)());
// Ends the process by `number`, as its default action would; a signal whose
// default is a core dump (quit) ends it with status 128 + number instead,
// since nothing went wrong.
[[noreturn]] void host_end_by_signal(int number);
// For tests: forget a signal noted.
void host_stop_signals_reset();
