#pragma once
#include "platform/host_only.h"
// 8259 interrupt controller: ports 0x20/0x21, lines 0-7 on vectors 08h-0Fh.
#include <cstdint>

#include "platform/machine/port_numbers.h"

constexpr uint8_t PIC_VECTOR_BASE = 0x08;
constexpr uint8_t PIC_LINE_COUNT = 8;

void pic_reset();
// A device raises line 0-7; it is delivered at the next safe point when
// unmasked, the interrupt flag is set and no equal or higher line is in service.
void pic_raise(uint8_t line);
// The device lets go of its line before the interrupt was taken (it was
// acknowledged at the device): the request is withdrawn.
void pic_lower(uint8_t line);
// Delivers what is due now (called by the clock at safe points).
void pic_deliver_pending();
uint8_t pic_in_service();
