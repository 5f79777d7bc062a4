#pragma once
// One-bit sound on the PC speaker: timer channel 0 interrupts once a data
// byte and the handler copies the byte's top bit to the speaker, passing
// about 18.2 ticks a second on to the clock handler it replaced.
#include <cstdint>

#include "platform/machine/cpu.h"
#include "platform/machine/far_ptr.h"

constexpr uint32_t PIT_CLOCK = 1193180;
constexpr double BIOS_TICK_RATE = 18.2;
// Channel 0, low then high byte, mode 2 (rate generator), binary.
constexpr uint8_t TIMER_RATE_COMMAND = 0x34;
constexpr uint16_t DIVISOR_AFTER_CLIP = 0xFFFF;
// The largest divisor the timer's two bytes hold.
constexpr uint32_t MAX_TIMER_DIVISOR = 0xFFFF;
constexpr uint8_t TIMER_INTERRUPT = 0x08;

// Shared between the main program and the handler.
struct SpeakerState {
  FarPtr speaker_cursor = NULL_FAR;
  uint32_t sample_counter = 0;
  uint32_t sample_total = 0;
  uint16_t chain_reload = 0;
  uint16_t chain_countdown = 0;
  uint8_t speaker_playing = 0;
  uint8_t speaker_enabled = 1;
  uint8_t speaker_free = 1;
  FarPtr previous_timer_handler = NULL_FAR;
  // Whether speaker_tick is in the vector now (between hook and unhook).
  bool hooked = false;
};
extern SpeakerState speaker;
void reset_speaker_state();

void speaker_hook();
void speaker_unhook();
// Plays the BLOCK_VOICE at `block`, at most `bytes_held` data bytes of it:
// the ones that lie inside the clip.
void speaker_play(FarPtr block, uint32_t bytes_held);
void speaker_stop();
// The timer interrupt handler.
void speaker_tick(CpuRegs& regs);
