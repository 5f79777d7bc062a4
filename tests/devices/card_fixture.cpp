/*
 * Plays the part of a driver for the simulated sound card, reaching the DSP, DMA and interrupt
 * controllers through their ports. Output arrives through a sink that appends to events_, while
 * interrupts are timed by a native handler that takes no context and so finds its list through a
 * file-level pointer. That pointer follows the fixture constructed last, so fixtures should be
 * used one at a time.
 */
#include "tests/devices/card_fixture.h"

#include "platform/devices/dma.h"
#include "platform/devices/pic.h"
#include "platform/machine/ports.h"
#include "platform/machine/vectors.h"

namespace {
constexpr int POLL_LIMIT = 100000;
std::vector<Nanos>* g_interrupts = nullptr;

void keep(void* context, const DspSample* samples, size_t count) {
  auto* events = static_cast<std::vector<DspSample>*>(context);
  events->insert(events->end(), samples, samples + count);
}

// The card's interrupt: noted, acknowledged at the DSP and the PIC.
void card_interrupt(CpuRegs&) {
  g_interrupts->push_back(clock_now());
  port_in8(DSP_READ_STATUS_PORT);
  port_out8(PIC_COMMAND_PORT, PIC_EOI);
}
}  // namespace

CardFixture::CardFixture(const TestCard& card) : machine_(card) {
  g_interrupts = &interrupts_;
  dsp_set_sink(keep, &events_);
  vector_set(static_cast<uint8_t>(PIC_VECTOR_BASE + card.irq), register_native(card_interrupt));
  // Unmasking comes last, once the list and the vector are in place. Clearing one bit of the value
  // read back leaves the other lines as they were.
  port_out8(PIC_MASK_PORT, static_cast<uint8_t>(port_in8(PIC_MASK_PORT) & ~(1u << card.irq)));
}

// The sink holds a pointer to events_, which is about to be destroyed.
CardFixture::~CardFixture() { dsp_set_sink(nullptr, nullptr); }

void CardFixture::write(uint8_t byte) {
  // Here a set status bit means busy, whereas in read() it means a byte is waiting. When the limit
  // runs out the byte is written anyway.
  for (int i = 0; i < POLL_LIMIT && (port_in8(DSP_WRITE_PORT) & DSP_STATUS_BIT); ++i) {
  }
  port_out8(DSP_WRITE_PORT, byte);
}

void CardFixture::write(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) write(b);
}

int CardFixture::read() {
  for (int i = 0; i < POLL_LIMIT; ++i)
    if (port_in8(DSP_READ_STATUS_PORT) & DSP_STATUS_BIT) return port_in8(DSP_READ_DATA_PORT);
  return -1;
}

bool CardFixture::reset() {
  port_out8(DSP_RESET_PORT, 1);
  port_out8(DSP_RESET_PORT, 0);
  return read() == DSP_RESET_ANSWER;
}

void CardFixture::program_dma(uint8_t mode, uint32_t linear, uint16_t count_minus_one) {
  // The channel stays masked while its registers change, and clearing the flip-flop makes the next
  // byte written count as the low one.
  port_out8(DMA_SINGLE_MASK_PORT, 0x05);
  port_out8(DMA_FLIP_FLOP_PORT, 0x00);
  port_out8(DMA_MODE_PORT, mode);
  port_out8(DMA_CH1_ADDRESS_PORT, static_cast<uint8_t>(linear));
  port_out8(DMA_CH1_ADDRESS_PORT, static_cast<uint8_t>(linear >> 8));
  port_out8(DMA_CH1_COUNT_PORT, static_cast<uint8_t>(count_minus_one));
  port_out8(DMA_CH1_COUNT_PORT, static_cast<uint8_t>(count_minus_one >> 8));
  port_out8(DMA_CH1_PAGE_PORT, static_cast<uint8_t>(linear >> 16));
  port_out8(DMA_SINGLE_MASK_PORT, 0x01);
}

uint16_t CardFixture::dma_count() {
  port_out8(DMA_FLIP_FLOP_PORT, 0x00);
  uint8_t low = port_in8(DMA_CH1_COUNT_PORT);
  uint8_t high = port_in8(DMA_CH1_COUNT_PORT);
  return static_cast<uint16_t>(low | (high << 8));
}

std::vector<DspSample> CardFixture::samples() {
  // Samples already due reach the sink only once the DSP has caught up with the clock.
  dsp_bring_up_to_date();
  std::vector<DspSample> out;
  for (const DspSample& s : events_)
    if (s.sample) out.push_back(s);
  return out;
}
