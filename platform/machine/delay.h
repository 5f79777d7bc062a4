#pragma once
// The run-time library's millisecond wait. Exact in simulated time; in real
// time it sleeps to the host clock, accurate to well under a millisecond.
#include <cstdint>

#include "platform/machine/clock.h"

void delay(uint16_t ms);

// Told of every wait as it starts, with the machine time and its length:
// the program's pace is made of these waits, so an export can follow where
// the program is. One observer at a time (null stops it); a boot stops it.
using DelayObserver = void (*)(void* context, uint16_t ms, Nanos at);
void delay_observe(DelayObserver observer, void* context);

// Counted loops, the way timing-critical code waits for hardware: one pass
// of an empty loop (or of a loop that tests a flag) takes this long on this
// machine. The passes are timed waits, never a spinning processor.
constexpr Nanos LOOP_PASS_NS = NS_PER_US;

// The time of `passes` passes of an empty loop.
void delay_passes(uint32_t passes);
// A loop that tests a condition once a pass: at most `passes` passes, ending
// as soon as `done` holds. Interrupts that fall due meanwhile run on the way,
// so a flag set by a handler ends the loop in the pass it was set. Answers
// the passes made (`passes` when `done` never held).
using LoopCondition = bool (*)(const void* context);
uint32_t delay_passes_until(uint32_t passes, LoopCondition done, const void* context);
