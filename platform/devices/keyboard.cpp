#include "platform/devices/keyboard.h"

#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace {
constexpr Nanos IDLE_POLL_SWITCH_OFF = NS_PER_S;

struct KeyboardState {
  uint16_t keys[KEYBOARD_BUFFER_SIZE] = {};
  int head = 0;
  int count = 0;
  bool break_requested = false;
  bool (*exhausted)() = nullptr;
};
KeyboardState g_kbd;
}  // namespace

void keyboard_reset() { g_kbd = KeyboardState{}; }

void keyboard_push(uint8_t scan, uint8_t character) {
  if (g_kbd.count == KEYBOARD_BUFFER_SIZE) return;
  g_kbd.keys[(g_kbd.head + g_kbd.count) % KEYBOARD_BUFFER_SIZE] =
      static_cast<uint16_t>((scan << 8) | character);
  ++g_kbd.count;
}

bool keyboard_has_key() {
  if (g_kbd.count > 0) return true;
  // A program that only polls for a key nobody can type would wait forever.
  // The grace period spares one that works between polls without calling
  // the platform (drawing straight into memory).
  if (clock_polling_idle_for() >= IDLE_POLL_SWITCH_OFF && keyboard_waits_in_vain())
    machine_power_off();
  return false;
}

int keyboard_buffered() { return g_kbd.count; }

uint16_t keyboard_peek() { return g_kbd.count > 0 ? g_kbd.keys[g_kbd.head] : 0; }

uint16_t keyboard_pop() {
  if (g_kbd.count == 0) return 0;
  uint16_t k = g_kbd.keys[g_kbd.head];
  g_kbd.head = (g_kbd.head + 1) % KEYBOARD_BUFFER_SIZE;
  --g_kbd.count;
  return k;
}

void keyboard_request_break() { g_kbd.break_requested = true; }

bool keyboard_take_break_request() {
  bool was = g_kbd.break_requested;
  g_kbd.break_requested = false;
  return was;
}

void keyboard_set_exhausted_query(bool (*query)()) { g_kbd.exhausted = query; }

// Without a host to ask, nothing can ever type.
bool keyboard_input_exhausted() { return g_kbd.exhausted == nullptr || g_kbd.exhausted(); }

// A device at work (a transfer playing out) ends by itself, and the program
// may be waiting for that rather than for the key.
bool keyboard_waits_in_vain() { return keyboard_input_exhausted() && !clock_work_pending(); }
