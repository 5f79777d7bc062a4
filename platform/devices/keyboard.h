#pragma once
#include "platform/host_only.h"
// The BIOS keystroke buffer of (scan code, character) pairs, fed by the host
// backends and the script. Ctrl-C and Ctrl-Break go to the break vector.
#include <cstdint>

constexpr int KEYBOARD_BUFFER_SIZE = 15;  // as the BIOS buffer holds

void keyboard_reset();
// Adds a keystroke; dropped (as the BIOS does, with no beep) when full.
void keyboard_push(uint8_t scan, uint8_t character);
// Inside a status poll that finds the program doing nothing but polling
// (see poll_point) for a second of machine time, an empty buffer with no
// input left and no device at work switches the machine off.
bool keyboard_has_key();
// Keystrokes in the buffer now.
int keyboard_buffered();
// (scan << 8) | character of the oldest keystroke, without removing it.
uint16_t keyboard_peek();
uint16_t keyboard_pop();

// Ctrl-Break or Ctrl-C from the host: raises INT 23h at the next DOS call.
void keyboard_request_break();
bool keyboard_take_break_request();

// Asked when the program waits for a key and none is there: true when no
// more input can ever come (no interactive backend, script finished), and
// the machine then switches off. Set by the host.
void keyboard_set_exhausted_query(bool (*query)());
bool keyboard_input_exhausted();
// No key can come and no device has work under way that ends by itself: a
// program waiting for a key would wait for ever.
bool keyboard_waits_in_vain();
