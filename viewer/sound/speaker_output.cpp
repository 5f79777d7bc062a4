/*
 * Plays one clip at a time from the timer interrupt while the main program runs on. speaker_hook
 * has to put speaker_tick into the vector before speaker_play sets up a clip; ticks then move it
 * forward byte by byte until the total is reached or speaker_stop is called. Both sides share the
 * speaker state, so the counters, the timer rate and the playing flag change with interrupts off.
 */
#include "viewer/sound/speaker_output.h"

#include "platform/dos/dos.h"
#include "platform/machine/memory.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"
#include "platform/machine/vectors.h"
#include "viewer/sound/voice_blocks.h"

SpeakerState speaker;

void reset_speaker_state() { speaker = SpeakerState{}; }

namespace {

// Port 0x61: bit 0 gates timer channel 2 (kept off so the data bit alone is
// heard), bit 1 is the speaker data.
constexpr uint8_t SPEAKER_GATE_AND_DATA = 0x03;
constexpr uint8_t SAMPLE_TOP_BIT_SHIFT = 6;  // bit 7 of the sample to bit 1
constexpr uint8_t SPEAKER_DATA_BIT = 0x02;
constexpr uint16_t SEGMENT_STEP = 0x1000;

void program_channel0(uint32_t divisor) {
  port_out8(PIT_COMMAND_PORT, TIMER_RATE_COMMAND);
  port_out8(PIT_CHANNEL0_PORT, static_cast<uint8_t>(divisor % 256));
  port_out8(PIT_CHANNEL0_PORT, static_cast<uint8_t>((divisor / 256) % 256));
}

void acknowledge_interrupt() { port_out8(PIC_COMMAND_PORT, PIC_EOI); }

void output_sample() {
  const uint8_t sample = mem_read8(speaker.speaker_cursor);
  uint8_t value = static_cast<uint8_t>(port_in8(SPEAKER_PORT) & ~SPEAKER_GATE_AND_DATA);
  // 0x80 >> 6 is 2 and sets the data bit; 0x7F >> 6 is 1, which the mask clears.
  value = static_cast<uint8_t>(value | ((sample >> SAMPLE_TOP_BIT_SHIFT) & SPEAKER_DATA_BIT));
  if (speaker.speaker_enabled != 0) port_out8(SPEAKER_PORT, value);
}

void advance_cursor() {
  ++speaker.speaker_cursor.offset;
  if (speaker.speaker_cursor.offset == 0) speaker.speaker_cursor.segment += SEGMENT_STEP;
}

}  // namespace

void speaker_hook() {
  // A second hook would chain the handler to itself and lose the clock.
  if (speaker.hooked) return;
  const bool was = cpu_save_and_disable();
  speaker.previous_timer_handler = dos_get_vector(TIMER_INTERRUPT);
  dos_set_vector(TIMER_INTERRUPT, register_native(speaker_tick));
  speaker.hooked = true;
  cpu_restore(was);
}

void speaker_unhook() {
  if (!speaker.hooked) return;
  // Must come before the vector changes: the old handler expects the slow rate, not the clip's.
  speaker_stop();
  const bool was = cpu_save_and_disable();
  dos_set_vector(TIMER_INTERRUPT, speaker.previous_timer_handler);
  speaker.hooked = false;
  cpu_restore(was);
}

void speaker_play(FarPtr block, uint32_t bytes_held) {
  speaker.speaker_cursor = block;
  uint32_t total = 0;
  const uint16_t byte_rate = parse_voice_header(speaker.speaker_cursor, total);
  // A header that claims more than the clip holds plays what it holds; a
  // clip without a byte would never reach its end.
  if (total > bytes_held) total = bytes_held;
  // A rate of 0 would also divide by zero below.
  if (byte_rate == 0 || total == 0) return;
  const bool was = cpu_save_and_disable();
  speaker.sample_total = total;
  program_channel0(PIT_CLOCK / byte_rate);
  speaker.sample_counter = 0;
  // At 8000 bytes a second this is 439, so one tick in 439 reaches the clock handler.
  speaker.chain_reload = static_cast<uint16_t>(byte_rate / BIOS_TICK_RATE);
  speaker.chain_countdown = speaker.chain_reload;
  speaker.speaker_playing = 1;
  cpu_restore(was);
}

void speaker_stop() {
  const bool was = cpu_save_and_disable();
  program_channel0(DIVISOR_AFTER_CLIP);
  speaker.speaker_playing = 0;
  cpu_restore(was);
}

void speaker_tick(CpuRegs& regs) {
  // A tick that arrives while an earlier one is still in the chained handler is only acknowledged;
  // it neither outputs a byte nor moves the counters.
  if (speaker.speaker_free == 0) {
    acknowledge_interrupt();
    return;
  }
  speaker.speaker_free = 0;
  bool chain = true;
  if (speaker.speaker_playing != 0) {
    output_sample();
    ++speaker.sample_counter;
    advance_cursor();
    if (speaker.sample_counter == speaker.sample_total) speaker_stop();
    if (--speaker.chain_countdown == 0) {
      speaker.chain_countdown = speaker.chain_reload;
    } else {
      acknowledge_interrupt();
      chain = false;
    }
  }
  // No acknowledgement is sent on this path: that is left to the replaced handler.
  if (chain) call_interrupt_handler(speaker.previous_timer_handler, regs);
  speaker.speaker_free = 1;
}
