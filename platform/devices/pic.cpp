/*
 * Models the interrupt controller as three bytes of line bits, pending, in service and masked,
 * shared by the port handlers and the device calls. Raising a line only records the request and
 * asks the CPU for a delivery. The CPU's callback then picks the line, moves its bit from pending
 * to in service and raises the vector. That bit holds back its own line and those below it until
 * the program writes an end of interrupt. pic_reset must run first, as it claims the ports and
 * installs the callback.
 */
#include "platform/devices/pic.h"

#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"
#include "platform/machine/vectors.h"

namespace {
/* 8259 on ports 0x20 (commands: end of interrupt, register reads,
   initialisation) and 0x21 (the mask). Fixed priority, line 0 highest. */
constexpr uint8_t OCW3_READ_IRR = 0x0A;
constexpr uint8_t OCW3_READ_ISR = 0x0B;
constexpr uint8_t ICW1_INIT = 0x10;
constexpr uint8_t SPECIFIC_EOI = 0x60;
// A specific end of interrupt names its line in the low bits.
constexpr uint8_t SPECIFIC_EOI_COMMAND_MASK = 0xF8;
constexpr uint8_t SPECIFIC_EOI_LINE_MASK = 0x07;
// ICW1's bit 0 announces an ICW4 after ICW2 and ICW3.
constexpr uint8_t ICW1_NEEDS_ICW4 = 0x01;
constexpr int INIT_WORDS_WITH_ICW4 = 3;
constexpr int INIT_WORDS_WITHOUT_ICW4 = 2;

struct PicState {
  uint8_t request = 0;     // IRR
  uint8_t in_service = 0;  // ISR
  uint8_t mask = 0;        // IMR
  bool read_isr = false;
  int init_words_left = 0;
};
PicState g_pic;

// Isolates the lowest set bit, which is the highest priority: 0x0A gives 0x02, and 0 stays 0.
uint8_t lowest_bit(uint8_t v) { return static_cast<uint8_t>(v & -v); }

// The highest-priority line that may interrupt now, or 0.
uint8_t deliverable() {
  uint8_t ready = static_cast<uint8_t>(g_pic.request & ~g_pic.mask);
  if (ready == 0) return 0;
  uint8_t bit = lowest_bit(ready);
  uint8_t busy = lowest_bit(g_pic.in_service);
  return busy == 0 || bit < busy ? bit : 0;
}

void deliver() {
  CpuRegs regs;
  while (cpu_interrupts_enabled()) {
    uint8_t bit = deliverable();
    if (bit == 0) return;
    uint8_t line = 0;
    while ((1u << line) != bit) ++line;
    // Both bytes change before the interrupt is raised, so a handler that ends it through the
    // command port finds its bit already set.
    g_pic.request = static_cast<uint8_t>(g_pic.request & ~bit);
    g_pic.in_service = static_cast<uint8_t>(g_pic.in_service | bit);
    raise_interrupt(static_cast<uint8_t>(PIC_VECTOR_BASE + line), regs);
    clock_note_interrupt();
  }
}

uint8_t read_port(void*, uint16_t port) {
  if (port == PIC_MASK_PORT) return g_pic.mask;
  return g_pic.read_isr ? g_pic.in_service : g_pic.request;
}

void write_port(void*, uint16_t port, uint8_t value) {
  if (port == PIC_MASK_PORT) {
    if (g_pic.init_words_left > 0) {
      // These bytes must not reach the mask.
      --g_pic.init_words_left;  // vector base and cascade: fixed on this machine
      return;
    }
    g_pic.mask = value;
    cpu_request_delivery();
    return;
  }
  if (value & ICW1_INIT) {
    g_pic.mask = 0;
    g_pic.in_service = 0;
    g_pic.read_isr = false;
    g_pic.init_words_left =
        (value & ICW1_NEEDS_ICW4) ? INIT_WORDS_WITH_ICW4 : INIT_WORDS_WITHOUT_ICW4;
    return;
  }
  if (value == OCW3_READ_IRR || value == OCW3_READ_ISR) {
    g_pic.read_isr = value == OCW3_READ_ISR;
    return;
  }
  if (value == PIC_EOI) {
    // With nothing in service this clears nothing.
    g_pic.in_service = static_cast<uint8_t>(g_pic.in_service & ~lowest_bit(g_pic.in_service));
    cpu_request_delivery();
  } else if ((value & SPECIFIC_EOI_COMMAND_MASK) == SPECIFIC_EOI) {
    g_pic.in_service =
        static_cast<uint8_t>(g_pic.in_service & ~(1u << (value & SPECIFIC_EOI_LINE_MASK)));
    cpu_request_delivery();
  }
}
}  // namespace

void pic_reset() {
  g_pic = PicState{};
  port_claim(PIC_COMMAND_PORT, PortHandlers{nullptr, read_port, write_port});
  port_claim(PIC_MASK_PORT, PortHandlers{nullptr, read_port, write_port});
  cpu_set_interrupt_source(pic_deliver_pending);
}

void pic_raise(uint8_t line) {
  if (line >= PIC_LINE_COUNT) return;
  // Raising a line that is already pending leaves a single request.
  g_pic.request = static_cast<uint8_t>(g_pic.request | (1u << line));
  cpu_request_delivery();
}

void pic_lower(uint8_t line) {
  if (line >= PIC_LINE_COUNT) return;
  g_pic.request = static_cast<uint8_t>(g_pic.request & ~(1u << line));
}

void pic_deliver_pending() { deliver(); }

uint8_t pic_in_service() { return g_pic.in_service; }
