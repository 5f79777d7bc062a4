/*
 * Probes for a sound card through its ports, finds its interrupt line and measures how long the FM
 * chip's write delays must be. detect_card tries the port echo, then the DSP, then the FM timer;
 * detect_irq makes the DSP raise an interrupt and sees which handler runs. Interrupt handlers and
 * the waiting code meet in the card_detect record. Both the calibration and the line search borrow
 * vectors and the interrupt mask and put them back.
 */
#include "viewer/sound/card_detect.h"

#include "platform/machine/cpu.h"
#include "platform/machine/delay.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"
#include "platform/machine/vectors.h"
#include "viewer/sound/card_ports.h"

CardDetectState card_detect;

void reset_card_detect_state() { card_detect = CardDetectState{}; }

namespace {

constexpr int DSP_POLLS = 512;
constexpr int RESET_ATTEMPTS = 32;
constexpr uint32_t RESET_PULSE_PASSES = 256;
constexpr int FM_STATUS_READS = 64;
constexpr uint8_t FM_STATUS_BITS = 0xE0;
// An FM delay count of 0 is a loop that runs all the way round.
constexpr uint32_t FULL_LOOP_PASSES = 0x10000;
constexpr uint32_t IRQ_POLLS = 0x10000;
constexpr uint32_t UNBOUNDED_PASSES = 0xFFFFFFFF;

// Port echo test: a card there answers its data port with the DSP's answer,
// not with what was written to the reset port.
constexpr uint8_t ECHO_FIRST = 0xC6;
constexpr uint8_t ECHO_SECOND = 0x39;
constexpr uint8_t IDENTIFY_BYTE = 0xC6;
constexpr uint8_t IDENTIFY_ANSWER = 0x39;

// FM timer registers: 1 test, 2 timer 1 count, 4 timer control.
constexpr uint8_t FM_TEST_REGISTER = 0x01;
constexpr uint8_t FM_TIMER1_REGISTER = 0x02;
constexpr uint8_t FM_CONTROL_REGISTER = 0x04;
constexpr uint8_t FM_TIMERS_MASKED = 0x60;
constexpr uint8_t FM_RESET_FLAGS = 0x80;
constexpr uint8_t FM_TIMER1_COUNT = 0xFF;
constexpr uint8_t FM_START_TIMER1 = 0x21;
constexpr uint8_t FM_NO_FLAGS = 0x00;
constexpr uint8_t FM_TIMER1_EXPIRED = 0xC0;

// The timer while the calibration counts: channel 0, low then high byte,
// square wave, binary; 7000 clocks a period, then the slowest rate again.
constexpr uint8_t TIMER_SQUARE_WAVE = 0x36;
// The timer counts at about 1.193 MHz, so 7000 clocks last about 5.9 ms.
constexpr uint16_t CALIBRATION_DIVISOR = 7000;
constexpr uint16_t DIVISOR_AFTER_CALIBRATION = 0xFFFF;
constexpr uint8_t ONLY_TIMER_LINE = 0xFE;
constexpr uint8_t TIMER_INTERRUPT = 0x08;
constexpr uint32_t INDEX_DELAY_NUMERATOR = 9;
constexpr uint32_t INDEX_DELAY_DENOMINATOR = 1024;
constexpr uint32_t DATA_DELAY_FACTOR = 7;
constexpr uint32_t LARGEST_COUNT = 0xFFFF;

// Lines 2, 3, 5 and 7 enabled, the others as they were.
constexpr uint8_t CANDIDATE_LINES_ENABLED = 0x53;
constexpr uint8_t PIC_VECTOR_BASE = 0x08;

uint16_t port(uint16_t relative) { return static_cast<uint16_t>(SB_BASE_PORT + relative); }

uint32_t loop_passes(uint16_t count) { return count == 0 ? FULL_LOOP_PASSES : count; }

// Flips the flag between 0 and 0xFFFF, so the waiting loop can tell one tick from the next.
// Without the end-of-interrupt command the controller would hold back further ticks.
void calibration_tick(CpuRegs&) {
  card_detect.tick_flag = static_cast<uint16_t>(~card_detect.tick_flag);
  port_out8(PIC_COMMAND_PORT, PIC_EOI);
}

bool tick_flag_set(const void*) { return card_detect.tick_flag != 0; }
bool tick_flag_clear(const void*) { return card_detect.tick_flag == 0; }
bool line_reported(const void*) { return card_detect.probe_irq != 0; }

// The status read acknowledges the interrupt at the card, the command after it at the controller.
// The line is noted first and ends the wait in detect_irq.
void report_line(uint16_t line) {
  card_detect.probe_irq = line;
  port_in8(port(DSP_READ_STATUS));
  port_out8(PIC_COMMAND_PORT, PIC_EOI);
}
// A handler is not told which line called it, so each line has one of its own.
void irq2_probe(CpuRegs&) { report_line(2); }
void irq3_probe(CpuRegs&) { report_line(3); }
void irq5_probe(CpuRegs&) { report_line(5); }
void irq7_probe(CpuRegs&) { report_line(7); }

struct ProbeLine {
  uint8_t line;
  NativeHandler handler;
};
constexpr ProbeLine PROBE_LINES[] = {
    {2, irq2_probe}, {3, irq3_probe}, {5, irq5_probe}, {7, irq7_probe}};
constexpr size_t PROBE_LINE_COUNT = sizeof(PROBE_LINES) / sizeof(PROBE_LINES[0]);

uint8_t vector_of(uint8_t line) { return static_cast<uint8_t>(PIC_VECTOR_BASE + line); }

// The 0 written in between makes a port that just returns its own last write fail. The two values
// are complements, so each bit must come back once as 1 and once as 0.
bool echo_test_passes() {
  for (uint8_t value : {ECHO_FIRST, ECHO_SECOND}) {
    port_out8(port(DSP_RESET), value);
    port_out8(port(DSP_READ_DATA), 0x00);
    if (port_in8(port(DSP_READ_DATA)) != value) return false;
  }
  return true;
}

// The DSP answers an identify command with the complement of the byte sent: 0xC6 gives 0x39.
bool dsp_identifies() {
  uint8_t answer = 0;
  if (!card_dsp_write(DSP_IDENTIFY) || !card_dsp_write(IDENTIFY_BYTE) || !card_dsp_read(answer))
    return false;
  return answer == IDENTIFY_ANSWER;
}

// Checks that timer 1 can be seen both idle and expired. The count of 0xFF overflows at the next
// timer step, and the last two writes stop the timer and clear its flags.
bool fm_probe_passes() {
  fm_write(FM_TEST_REGISTER, 0x00);
  fm_write(FM_CONTROL_REGISTER, FM_TIMERS_MASKED);
  // Needs a write of its own, because the chip ignores the other bits of this register when the
  // reset bit is set.
  fm_write(FM_CONTROL_REGISTER, FM_RESET_FLAGS);
  if (!fm_wait_status(FM_NO_FLAGS)) return false;
  fm_write(FM_TIMER1_REGISTER, FM_TIMER1_COUNT);
  fm_write(FM_CONTROL_REGISTER, FM_START_TIMER1);
  if (!fm_wait_status(FM_TIMER1_EXPIRED)) return false;
  fm_write(FM_CONTROL_REGISTER, FM_TIMERS_MASKED);
  fm_write(FM_CONTROL_REGISTER, FM_RESET_FLAGS);
  return true;
}

// The mode byte announces low byte, then high byte: 7000 is 0x1B58 and goes out as 0x58, 0x1B.
void program_timer(uint16_t divisor) {
  port_out8(PIT_COMMAND_PORT, TIMER_SQUARE_WAVE);
  port_out8(PIT_CHANNEL0_PORT, static_cast<uint8_t>(divisor & 0xFF));
  port_out8(PIT_CHANNEL0_PORT, static_cast<uint8_t>(divisor >> 8));
}

}  // namespace

FarPtr get_vector(uint8_t number) {
  const bool was = cpu_save_and_disable();
  const FarPtr handler = vector_get(number);
  cpu_restore(was);
  return handler;
}

// Restores the earlier interrupt state instead of simply enabling: calibrate_fm_delays calls this
// with interrupts off and needs them to stay off until its own cpu_sti.
void set_vector(uint8_t number, FarPtr handler) {
  const bool was = cpu_save_and_disable();
  vector_set(number, handler);
  cpu_restore(was);
}

// Gives up after 512 polls; byte is then left unchanged.
bool card_dsp_read(uint8_t& byte) {
  for (int poll = 0; poll < DSP_POLLS; ++poll) {
    if ((port_in8(port(DSP_READ_STATUS)) & DSP_DATA_WAITING) != 0) {
      byte = port_in8(port(DSP_READ_DATA));
      return true;
    }
  }
  return false;
}

bool card_dsp_write(uint8_t byte) {
  for (int poll = 0; poll < DSP_POLLS; ++poll) {
    if ((port_in8(port(DSP_WRITE)) & DSP_BUSY) == 0) {
      port_out8(port(DSP_WRITE), byte);
      return true;
    }
  }
  return false;
}

// Has no poll limit, unlike card_dsp_write, so it must only be called when a DSP is known to be
// there.
void card_dsp_write_wait(uint8_t byte) {
  while ((port_in8(port(DSP_WRITE)) & DSP_BUSY) != 0) {
  }
  port_out8(port(DSP_WRITE), byte);
}

// Pulses the reset port and waits for the ready answer. Other bytes are dropped, and each of the
// 32 attempts may poll 512 times.
bool card_dsp_reset() {
  port_out8(port(DSP_RESET), 1);
  delay_passes(RESET_PULSE_PASSES);
  port_out8(port(DSP_RESET), 0);
  for (int attempt = 0; attempt < RESET_ATTEMPTS; ++attempt) {
    uint8_t byte = 0;
    if (card_dsp_read(byte) && byte == DSP_RESET_ANSWER) return true;
  }
  return false;
}

// The chip needs time after the register number and more after the value; the next write would be
// lost if it came too soon.
void fm_write(uint8_t reg, uint8_t value) {
  port_out8(port(FM_STATUS_INDEX), reg);
  delay_passes(loop_passes(card_detect.fm_index_delay));
  port_out8(port(FM_DATA), value);
  delay_passes(loop_passes(card_detect.fm_data_delay));
}

// Only the top three status bits are compared.
bool fm_wait_status(uint8_t expected) {
  for (int read = 0; read < FM_STATUS_READS; ++read) {
    if ((port_in8(port(FM_STATUS_INDEX)) & FM_STATUS_BITS) == (expected & FM_STATUS_BITS))
      return true;
  }
  return false;
}

// Counts the delay loop's passes in one timer period and scales them into the two FM delays, so
// they suit the speed of the machine.
void calibrate_fm_delays() {
  const FarPtr saved_timer = get_vector(TIMER_INTERRUPT);
  cpu_cli();
  card_detect.saved_pic_mask = port_in8(PIC_MASK_PORT);
  port_out8(PIC_MASK_PORT, ONLY_TIMER_LINE);
  program_timer(CALIBRATION_DIVISOR);
  set_vector(TIMER_INTERRUPT, register_native(calibration_tick));
  card_detect.tick_flag = 0;
  cpu_sti();
  // From one tick to the next, then one whole period counted.
  delay_passes_until(UNBOUNDED_PASSES, tick_flag_set, nullptr);
  delay_passes_until(UNBOUNDED_PASSES, tick_flag_clear, nullptr);
  // The first wait ended at a tick and the second at the following one, so this count spans a full
  // period and not a part of one.
  const uint32_t count = delay_passes_until(UNBOUNDED_PASSES, tick_flag_set, nullptr);
  cpu_cli();
  // Closes the other lines' temporary mask before the timer gets its new divisor; the old handler
  // returns last.
  port_out8(PIC_MASK_PORT, card_detect.saved_pic_mask);
  program_timer(DIVISOR_AFTER_CALIBRATION);
  cpu_sti();
  set_vector(TIMER_INTERRUPT, saved_timer);
  // Formed in 32 bits, so a fast machine gives long delays, not wrapped ones.
  const uint32_t index = INDEX_DELAY_NUMERATOR * count / INDEX_DELAY_DENOMINATOR;
  // A count of 10000 gives an index delay of 90000 / 1024 = 87 and a data delay of 609.
  const uint32_t data = DATA_DELAY_FACTOR * index;
  card_detect.fm_index_delay = static_cast<uint16_t>(std::min(index, LARGEST_COUNT));
  // An index delay of 10000 would need 70000 here and is held at 65535.
  card_detect.fm_data_delay = static_cast<uint16_t>(std::min(data, LARGEST_COUNT));
}

// A passed echo test skips the DSP reset and the calibration. The FM probe runs in every case, and
// comes last so that it uses the measured delays when there are any.
CardProbe detect_card() {
  CardProbe result = 0;
  if (echo_test_passes()) {
    result = PROBE_ECHO;
  } else if (card_dsp_reset() && dsp_identifies()) {
    result = PROBE_DSP;
    calibrate_fm_delays();
  }
  if (fm_probe_passes()) result = static_cast<CardProbe>(result + PROBE_FM);
  return result;
}

// Returns 0 when no line reports within the poll limit. A DSP must be present, since the command
// is sent with the unbounded write.
uint16_t detect_irq() {
  FarPtr saved[PROBE_LINE_COUNT];
  for (size_t i = 0; i < PROBE_LINE_COUNT; ++i) {
    saved[i] = get_vector(vector_of(PROBE_LINES[i].line));
    set_vector(vector_of(PROBE_LINES[i].line), register_native(PROBE_LINES[i].handler));
  }
  card_detect.saved_pic_mask = port_in8(PIC_MASK_PORT);
  port_out8(PIC_MASK_PORT,
            static_cast<uint8_t>(card_detect.saved_pic_mask & CANDIDATE_LINES_ENABLED));
  // Cleared before the interrupt is forced; later, it could wipe out the answer.
  card_detect.probe_irq = 0;
  card_dsp_write_wait(DSP_FORCE_INTERRUPT);
  delay_passes_until(IRQ_POLLS, line_reported, nullptr);
  // The lines are masked again before their old handlers return, so a late interrupt does not
  // reach those through a line opened only for the probe.
  port_out8(PIC_MASK_PORT, card_detect.saved_pic_mask);
  // The test comes before the decrement, so the unsigned index runs 3, 2, 1, 0 and stops.
  for (size_t i = PROBE_LINE_COUNT; i-- > 0;) set_vector(vector_of(PROBE_LINES[i].line), saved[i]);
  return card_detect.probe_irq;
}
