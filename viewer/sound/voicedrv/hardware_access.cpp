/*
 * Gives the playing and recording code byte-level access to the DSP, DMA channel 1 and the
 * interrupt controller. Ports are worked out from driver_port, and the interrupt's mask bit and
 * vector from driver_irq, at each call, so neither may change between install_irq_handler and
 * remove_irq_handler. Plain DSP reads and writes give up after a fixed number of polls and return
 * false; the _wait forms loop until the DSP is ready.
 */
#include "viewer/sound/voicedrv/hardware_access.h"

#include "platform/machine/cpu.h"
#include "platform/machine/memory.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"
#include "viewer/sound/card_ports.h"
#include "viewer/sound/voicedrv/driver_state.h"

namespace {

constexpr int DSP_POLLS = 512;
constexpr int RESET_DELAY_READS = 4;
constexpr int RESET_ATTEMPTS = 16;
constexpr int HALT_TRIES = 65535;
constexpr uint8_t PIC_VECTOR_BASE = 0x08;

uint16_t port(uint16_t relative) { return static_cast<uint16_t>(driver.driver_port + relative); }

bool dsp_busy() { return (port_in8(port(DSP_WRITE)) & DSP_BUSY) != 0; }
bool dsp_data_waiting() { return (port_in8(port(DSP_READ_STATUS)) & DSP_DATA_WAITING) != 0; }

// IRQ 7 gives mask bit 0x80 here and vector 0x0F below.
uint8_t irq_bit() { return static_cast<uint8_t>(1u << (driver.driver_irq & 7)); }
uint8_t irq_vector() { return static_cast<uint8_t>(PIC_VECTOR_BASE + driver.driver_irq); }

}  // namespace

uint8_t vd_port_in(uint16_t relative) { return port_in8(port(relative)); }

bool vd_dsp_write(uint8_t byte) {
  for (int poll = 0; poll < DSP_POLLS; ++poll) {
    if (!dsp_busy()) {
      port_out8(port(DSP_WRITE), byte);
      return true;
    }
  }
  return false;
}

void vd_dsp_write_wait(uint8_t byte) {
  while (dsp_busy()) {
  }
  port_out8(port(DSP_WRITE), byte);
}

bool vd_dsp_read(uint8_t& byte) {
  for (int poll = 0; poll < DSP_POLLS; ++poll) {
    if (dsp_data_waiting()) {
      byte = port_in8(port(DSP_READ_DATA));
      return true;
    }
  }
  return false;
}

uint8_t vd_dsp_read_wait() {
  while (!dsp_data_waiting()) {
  }
  return port_in8(port(DSP_READ_DATA));
}

// Holds the reset line at 1 for the time of four port reads, then allows 16 reads of up to 512
// polls each for the answer; other bytes are dropped.
bool vd_dsp_reset() {
  port_out8(port(DSP_RESET), 1);
  for (int read = 0; read < RESET_DELAY_READS; ++read) port_in8(port(DSP_RESET));
  port_out8(port(DSP_RESET), 0);
  for (int attempt = 0; attempt < RESET_ATTEMPTS; ++attempt) {
    uint8_t byte = 0;
    if (vd_dsp_read(byte) && byte == DSP_RESET_ANSWER) return true;
  }
  return false;
}

void halt_dma() {
  const bool was = cpu_interrupts_enabled();
  for (int attempt = 0; attempt < HALT_TRIES; ++attempt) {
    // A chunk that ends meanwhile may finish the transfer: then there is
    // nothing to halt.
    cpu_sti();
    if (driver.driver_state == STATE_STOPPED) break;
    cpu_cli();
    if (dsp_busy()) {
      while (dsp_busy()) {
      }
      // Sent just as a busy spell ends, with interrupts off, so that the interrupt handler cannot
      // put its own command bytes in between.
      port_out8(port(DSP_WRITE), DSP_HALT_DMA);
      break;
    }
  }
  cpu_restore(was);
}

void program_dma(uint8_t mode, uint8_t page, uint16_t offset, uint16_t count) {
  port_out8(DMA_SINGLE_MASK_PORT, DMA_MASK_CHANNEL1);
  // Resetting the flip-flop makes the controller take the next byte as a low one; address and
  // count then go low byte first. The channel stays masked until all registers agree.
  port_out8(DMA_FLIP_FLOP_PORT, 0x00);
  port_out8(DMA_MODE_PORT, mode);
  port_out8(DMA_CHANNEL1_ADDRESS_PORT, static_cast<uint8_t>(offset & 0xFF));
  port_out8(DMA_CHANNEL1_ADDRESS_PORT, static_cast<uint8_t>(offset >> 8));
  port_out8(DMA_CHANNEL1_COUNT_PORT, static_cast<uint8_t>(count & 0xFF));
  port_out8(DMA_CHANNEL1_COUNT_PORT, static_cast<uint8_t>(count >> 8));
  port_out8(DMA_CHANNEL1_PAGE_PORT, page);
  port_out8(DMA_SINGLE_MASK_PORT, DMA_UNMASK_CHANNEL1);
}

uint32_t physical_address(FarPtr p) { return linear_address(p); }

void install_irq_handler(NativeHandler handler) {
  const bool was = cpu_save_and_disable();
  // Must be read before the new vector is set, since remove_irq_handler puts this one back.
  driver.saved_vector = vector_get(irq_vector());
  vector_set(irq_vector(), register_native(handler));
  port_out8(PIC_MASK_PORT, static_cast<uint8_t>(port_in8(PIC_MASK_PORT) & ~irq_bit()));
  cpu_restore(was);
}

void remove_irq_handler() {
  const bool was = cpu_save_and_disable();
  vector_set(irq_vector(), driver.saved_vector);
  port_out8(PIC_MASK_PORT, static_cast<uint8_t>(port_in8(PIC_MASK_PORT) | irq_bit()));
  cpu_restore(was);
}

void set_status(uint16_t value) { mem_write16(driver.status_pointer, value); }
