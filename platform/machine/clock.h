#pragma once
// The machine's one clock, in integer nanoseconds since boot.
//
// Real mode follows the host's monotonic clock; simulated mode moves only by
// the cost of platform calls and by waits, so runs repeat exactly.
// Every platform call is a safe point: the clock is brought up to date and
// due events run in time order (devices raise their interrupts from them).
#include <cstdint>

using Nanos = uint64_t;

constexpr Nanos NS_PER_US = 1000;
constexpr Nanos NS_PER_MS = 1000 * 1000;
constexpr Nanos NS_PER_S = 1000 * 1000 * 1000;
constexpr Nanos NEVER = ~Nanos{0};

enum class ClockMode { REAL, SIMULATED };

void clock_reset(ClockMode mode);
ClockMode clock_mode();
Nanos clock_now();

// Charge `ns`, then bring the clock up to date and run due events.
void safe_point(Nanos cost_ns = NS_PER_US);

// A status poll that could only change at a scheduled event: after a few
// identical polls in a row with no other platform call between, the clock
// waits for the next event instead of letting the program spin. A service
// whose whole answer is a poll calls this instead of safe_point; a port read
// handler may call it too (the read's own safe point does not count). `next_change` is the earliest
// time the answer could differ (a device edge not scheduled as an event).
void poll_point(Nanos cost_ns = NS_PER_US, Nanos next_change = NEVER);
// An interrupt handler ran (the interrupt controller says so): the program
// may act on what it changed without any platform call, so the next few
// polls do not wait even within a run of identical polls.
void clock_note_interrupt();
// True when the last poll_point belonged to such a run of identical polls
// and no other platform call came since: the program does nothing but wait.
bool clock_polling_idle();
// How long the program has done nothing but poll (0 when it is not idle),
// counted from the end of the last device work (see clock_schedule_work).
Nanos clock_polling_idle_for();
// Platform calls made so far: a service that keeps its own poll runs ends a
// run when the program called anything else in between.
uint64_t clock_call_count();

using EventFn = void (*)(void* context, Nanos due);
using EventId = uint32_t;

// Runs fn(context, due) at a safe point at or after `due`. Events run in due
// order; equal due times in order of scheduling.
EventId clock_schedule(Nanos due, EventFn fn, void* context);
// The same, for an event whose effect nobody can see before the program's
// next platform call (a count the program reads later) while
// `may_run_late()` holds: then a host sleeping on its own input (see
// ClockSleeper) does not wake for it, and it runs, at its own time, at the
// next safe point.
using LateQuery = bool (*)();
EventId clock_schedule_lazy(Nanos due, EventFn fn, void* context, LateQuery may_run_late);
// The same, for the end of work a device does by itself, which a program may
// be waiting on without any platform call (a transfer that raises its
// interrupt only when done): while one is queued, something can still
// happen however long the program only polls.
EventId clock_schedule_work(Nanos due, EventFn fn, void* context);
bool clock_work_pending();
void clock_cancel(EventId id);
Nanos clock_next_due();

// Sleeps (real) or jumps (simulated) to `until`, running events on the way.
void clock_wait_until(Nanos until);
// Waits until the next scheduled event has run.
void clock_wait_next_event();

// Real time: how the host sleeps while the machine waits, so that a host
// with input of its own (a window) sleeps on it. `park` may cancel events
// that would find nothing to do, `doze` sleeps to the host monotonic time
// `until_ns` or less (true: host input came), `wake` puts back what `park`
// took. Unset (null `doze`): a plain sleep to the next event.
struct ClockSleeper {
  void (*park)(void* context) = nullptr;
  bool (*doze)(void* context, int64_t until_ns) = nullptr;
  void (*wake)(void* context, bool input) = nullptr;
  void* context = nullptr;
};
void clock_set_sleeper(const ClockSleeper& sleeper);

// Real mode: machine time falls `ns` further behind the host's (negative:
// it catches up), so the audio device's queue can keep the pace.
void clock_real_lag(int64_t ns);
