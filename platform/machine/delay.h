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
