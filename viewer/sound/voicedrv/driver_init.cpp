/*
 * Brings the voice driver up by testing the card in stages: the DSP answers, its version is high
 * enough, and a one-byte transfer raises the interrupt. test_interrupt is installed for that last
 * stage only. It sets driver_ready, which ends the wait and afterwards lets further vd_init calls
 * skip the tests.
 */
#include "viewer/sound/voicedrv/driver_init.h"

#include "platform/machine/delay.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"
#include "viewer/sound/card_ports.h"
#include "viewer/sound/voicedrv/driver_state.h"
#include "viewer/sound/voicedrv/hardware_access.h"
#include "viewer/sound/voicedrv/voice_driver.h"

namespace {

constexpr uint32_t SETTLE_PASSES = 65535;
constexpr uint8_t IDENTIFY_BYTE = 0xAA;
constexpr uint8_t IDENTIFY_ANSWER = 0x55;
constexpr uint32_t INTERRUPT_POLLS = 8192;
// One byte at 6410 samples a second: the shortest transfer that ends with
// the card's interrupt.
constexpr uint8_t TEST_TIME_CONSTANT = 100;
constexpr uint32_t PAGE_BITS = 16;

bool ready(const void*) { return driver.driver_ready != 0; }

}  // namespace

void test_interrupt(CpuRegs&) {
  driver.driver_ready = 1;
  port_out8(PIC_COMMAND_PORT, PIC_EOI);
  vd_port_in(DSP_READ_STATUS);
}

uint16_t vd_init() {
  // Done on repeated calls too, so a caller's own status address has to be set after this.
  driver.status_pointer = internal_status_address();
  if (driver.driver_ready == 1) {
    vd_dsp_write_wait(DSP_SPEAKER_ON);
    return INIT_OK;
  }
  vd_dsp_write(DSP_SPEAKER_OFF);
  delay_passes(SETTLE_PASSES);
  if (!vd_dsp_reset()) return INIT_NO_DSP;
  uint8_t answer = 0;
  if (!vd_dsp_write(DSP_IDENTIFY) || !vd_dsp_write(IDENTIFY_BYTE) || !vd_dsp_read(answer) ||
      answer != IDENTIFY_ANSWER)
    return INIT_NO_DSP;
  vd_dsp_write_wait(DSP_VERSION);
  const uint8_t major = vd_dsp_read_wait();
  const uint8_t minor = vd_dsp_read_wait();
  // Major 2, minor 1 compares as 513.
  if (major * 256 + minor < MIN_DSP_VERSION) return INIT_OLD_DSP;
  // Cleared before the handler goes in, so only the test interrupt can set it.
  driver.driver_ready = 0;
  install_irq_handler(test_interrupt);
  const uint32_t status = physical_address(driver.status_pointer);
  program_dma(DMA_MODE_OUTPUT, static_cast<uint8_t>(status >> PAGE_BITS),
              static_cast<uint16_t>(status & 0xFFFF), 0);
  // The DSP takes the length less one: two zeros mean one byte.
  for (uint8_t byte :
       {DSP_SET_TIME_CONSTANT, TEST_TIME_CONSTANT, DSP_OUTPUT_8BIT, uint8_t{0}, uint8_t{0}})
    vd_dsp_write_wait(byte);
  delay_passes_until(INTERRUPT_POLLS, ready, nullptr);
  remove_irq_handler();
  if (driver.driver_ready == 0) return INIT_NO_INTERRUPT;
  vd_dsp_write_wait(DSP_SPEAKER_ON);
  return INIT_OK;
}
