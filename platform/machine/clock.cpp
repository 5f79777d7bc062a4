#include "platform/machine/clock.h"

#include <algorithm>
#include <vector>

#include "platform/host/os/host_clock.h"
#include "platform/machine/internal.h"

namespace machine_internal {
bool g_delivery_requested = false;
int g_port_read_depth = 0;
}  // namespace machine_internal

namespace {
// Real time: the shortest sleep while events are waiting.
constexpr Nanos REAL_WAKE_INTERVAL = 2 * NS_PER_MS;
// Identical polls in a row before the clock stops letting the program spin.
constexpr int POLL_STREAK = 3;

struct Event {
  Nanos due;
  uint64_t order;
  EventId id;
  EventFn fn;
  void* context;
  LateQuery may_run_late;
  bool work;
};

// Min-heap on (due, order).
struct Later {
  bool operator()(const Event& a, const Event& b) const {
    return a.due != b.due ? a.due > b.due : a.order > b.order;
  }
};

struct ClockState {
  ClockMode mode = ClockMode::SIMULATED;
  Nanos now = 0;
  Nanos next_due = NEVER;
  bool in_events = false;
  std::vector<Event> queue;
  uint64_t order = 0;
  EventId next_id = 1;
  // Poll runs: `calls` counts safe points; a poll is "identical" when no
  // safe point happened since the previous poll but the port read carrying it.
  uint64_t calls = 0;
  uint64_t calls_at_poll = 0;
  int streak = 0;
  Nanos streak_start = 0;
  // A device's work ended then (its interrupt ran): the program may act on
  // it, so polling is idle only from there on.
  Nanos last_work_end = 0;
  bool idle = false;
  bool interrupted = false;  // a handler ran since the last poll
  int grace = 0;             // polls that may not wait yet
  int64_t host_base = 0;
  uint64_t events_run = 0;
  ClockSleeper sleeper;
};
ClockState g;

Nanos now_by_host_clock() {
  int64_t d = host_monotonic_ns() - g.host_base;
  return d < 0 ? 0 : static_cast<Nanos>(d);
}

// A sleep that fails returns at once rather than retrying an error that
// repeats; the wait loop reads the host clock again either way.
void sleep_until(Nanos t) { host_sleep_until(g.host_base + static_cast<int64_t>(t)); }

void refresh_next_due() { g.next_due = g.queue.empty() ? NEVER : g.queue.front().due; }

struct InEvents {
  InEvents() { g.in_events = true; }
  ~InEvents() { g.in_events = false; }
  InEvents(const InEvents&) = delete;
  InEvents& operator=(const InEvents&) = delete;
};

// Moves the clock to `target`, running on the way every event due by then,
// each at its own time (devices stamp their output with it), and the
// interrupts they raise.
void run_due(Nanos target) {
  if (g.in_events) {
    g.now = std::max(g.now, target);
    return;
  }
  InEvents guard;
  while (!g.queue.empty()) {
    if (g.queue.front().due > std::max(target, g.now)) break;
    std::pop_heap(g.queue.begin(), g.queue.end(), Later{});
    Event ev = g.queue.back();
    g.queue.pop_back();
    refresh_next_due();
    ++g.events_run;
    g.now = std::max(g.now, ev.due);
    if (ev.work) g.last_work_end = g.now;
    ev.fn(ev.context, ev.due);
    if (machine_internal::g_delivery_requested) machine_internal::deliver_interrupts();
  }
  g.now = std::max(g.now, target);
  if (machine_internal::g_delivery_requested) machine_internal::deliver_interrupts();
}

void wait_until(Nanos until, bool any_event);

void move_to(Nanos target) {
  if (target >= g.next_due || machine_internal::g_delivery_requested)
    run_due(target);
  else if (target > g.now)
    g.now = target;
}

void advance(Nanos cost) {
  if (g.mode == ClockMode::SIMULATED)
    move_to(g.now + cost);
  else
    move_to(g.in_events ? g.now : std::max(g.now, now_by_host_clock()));
}
}  // namespace

void clock_reset(ClockMode mode) {
  // Ids stay unique across reboots, so a stale id never cancels a new event.
  EventId next_id = g.next_id;
  g = ClockState{};
  g.next_id = next_id;
  g.mode = mode;
  g.host_base = host_monotonic_ns();
  machine_internal::g_delivery_requested = false;
  machine_internal::g_port_read_depth = 0;
}

ClockMode clock_mode() { return g.mode; }
Nanos clock_now() { return g.now; }

void safe_point(Nanos cost_ns) {
  ++g.calls;
  advance(cost_ns);
}

void poll_point(Nanos cost_ns, Nanos next_change) {
  advance(cost_ns);
  uint64_t allowed = machine_internal::g_port_read_depth > 0 ? 1 : 0;
  bool same = g.calls - g.calls_at_poll <= allowed;
  g.streak = same ? g.streak + 1 : 1;
  if (g.streak == 1) g.streak_start = g.now;
  g.idle = false;
  // After a handler the program may act on what it changed, in a few steps
  // of its own that make no platform call: those polls do not wait.
  if (g.interrupted) g.grace = POLL_STREAK;
  g.interrupted = false;
  const bool graced = g.grace > 0;
  if (graced) --g.grace;
  if (g.streak >= POLL_STREAK && !g.in_events && !graced) {
    g.idle = true;
    // Until the answer could change or an event has run; in real time no
    // sooner than a wait is woken (see sleep_towards), so a timer at
    // thousands a second does not wake the program each time.
    wait_until(next_change, true);
  }
  g.calls_at_poll = g.calls;
}

void clock_note_interrupt() { g.interrupted = true; }

bool clock_polling_idle() { return g.idle && g.calls == g.calls_at_poll; }

uint64_t clock_call_count() { return g.calls; }

Nanos clock_polling_idle_for() {
  return clock_polling_idle() ? g.now - std::max(g.streak_start, g.last_work_end) : 0;
}

namespace {
EventId schedule(Nanos due, EventFn fn, void* context, LateQuery may_run_late, bool work) {
  EventId id = g.next_id++;
  g.queue.push_back(Event{due, g.order++, id, fn, context, may_run_late, work});
  std::push_heap(g.queue.begin(), g.queue.end(), Later{});
  refresh_next_due();
  return id;
}
}  // namespace

EventId clock_schedule(Nanos due, EventFn fn, void* context) {
  return schedule(due, fn, context, nullptr, false);
}

EventId clock_schedule_lazy(Nanos due, EventFn fn, void* context, LateQuery may_run_late) {
  return schedule(due, fn, context, may_run_late, false);
}

EventId clock_schedule_work(Nanos due, EventFn fn, void* context) {
  return schedule(due, fn, context, nullptr, true);
}

bool clock_work_pending() {
  return std::any_of(g.queue.begin(), g.queue.end(), [](const Event& e) { return e.work; });
}

void clock_cancel(EventId id) {
  auto it =
      std::find_if(g.queue.begin(), g.queue.end(), [id](const Event& e) { return e.id == id; });
  if (it == g.queue.end()) return;
  g.queue.erase(it);
  std::make_heap(g.queue.begin(), g.queue.end(), Later{});
  refresh_next_due();
}

Nanos clock_next_due() { return g.next_due; }

namespace {
// One real-time sleep of a wait that ends at `until`: to the next event at
// the soonest, a burst of events (a timer at thousands a second) taken in
// one wake-up, since each comes at its own stamped time however late the
// host runs it.
// The first event that must run on time.
Nanos next_due_on_time() {
  Nanos next = NEVER;
  for (const Event& e : g.queue) {
    if (e.due < next && (e.may_run_late == nullptr || !e.may_run_late())) next = e.due;
  }
  return next;
}

void sleep_towards(Nanos until) {
  const ClockSleeper& s = g.sleeper;
  if (s.park != nullptr) s.park(s.context);
  // Only a host that wakes for its input may sleep past an event that can
  // run late: anything else ends its sleep by the events alone.
  Nanos next = s.doze != nullptr ? next_due_on_time() : g.next_due;
  Nanos target = std::min(until, std::max(std::min(until, next), g.now + REAL_WAKE_INTERVAL));
  bool input = false;
  if (s.doze != nullptr) {
    // Nothing scheduled: only the host's input can end the wait.
    int64_t host_until = target == NEVER ? INT64_MAX : g.host_base + static_cast<int64_t>(target);
    input = s.doze(s.context, host_until);
  } else {
    sleep_until(target);
  }
  move_to(std::max(g.now, now_by_host_clock()));
  // After the events that were due: what they changed is seen by the
  // pump put back here.
  if (s.wake != nullptr) s.wake(s.context, input);
}

// Waits until `until`; with `any_event`, also ends once an event has run
// (a poll or a key wait must look again).
void wait_until(Nanos until, bool any_event) {
  ++g.calls;
  if (g.in_events) {
    // Inside a handler nothing else can run: time just passes.
    if (g.mode == ClockMode::REAL) sleep_until(until);
    g.now = std::max(g.now, until);
    return;
  }
  const uint64_t events_before = g.events_run;
  while (g.now < until && !(any_event && g.events_run != events_before)) {
    // Nothing will ever come but what a host sleeper may wake for.
    bool endless = std::min(until, g.next_due) == NEVER;
    if (endless && (g.mode == ClockMode::SIMULATED || g.sleeper.doze == nullptr)) return;
    if (g.mode == ClockMode::SIMULATED) {
      move_to(std::max(g.now, std::min(until, g.next_due)));
    } else {
      sleep_towards(until);
    }
  }
}
}  // namespace

void clock_wait_until(Nanos until) { wait_until(until, false); }

void clock_wait_next_event() {
  if (g.next_due == NEVER) return;
  if (g.next_due <= g.now)
    move_to(g.now);
  else
    wait_until(NEVER, true);
}

void clock_set_sleeper(const ClockSleeper& sleeper) { g.sleeper = sleeper; }

void clock_real_lag(int64_t ns) {
  if (g.mode == ClockMode::REAL) g.host_base += ns;
}
