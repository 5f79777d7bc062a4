#pragma once
// The run-time library's millisecond wait. Exact in simulated time; in real
// time it sleeps to the host clock, accurate to well under a millisecond.
#include <cstdint>

void delay(uint16_t ms);
