/*
 * Records into a buffer laid out as a voice block. vd_input writes the block's header, hooks the
 * interrupt and starts the first chunk; input_interrupt starts each further one until bytes_left
 * is 0, then has finish_transfer correct the length and add the end block. The header's length
 * field doubles as the running count of bytes asked for, so it must not be touched while
 * recording.
 */
#include "viewer/sound/voicedrv/recording.h"

#include "platform/machine/memory.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"
#include "viewer/sound/card_ports.h"
#include "viewer/sound/voice_blocks.h"
#include "viewer/sound/voicedrv/driver_state.h"
#include "viewer/sound/voicedrv/hardware_access.h"
#include "viewer/sound/voicedrv/output_engine.h"

namespace {

constexpr uint32_t SHORTEST_BUFFER = 7;  // room for the header and the end byte
constexpr uint32_t RECORD_HEADER = 6;
constexpr uint32_t PAGE_BITS = 16;
constexpr uint32_t PAGE_MASK = 0xF;
constexpr uint16_t LAST_OFFSET_OF_PAGE = 0xFFFF;

void write_length(FarPtr header, uint32_t length) {
  mem_write8(far_add(header, 1), static_cast<uint8_t>(length & 0xFF));
  mem_write8(far_add(header, 2), static_cast<uint8_t>((length >> 8) & 0xFF));
  mem_write8(far_add(header, 3), static_cast<uint8_t>((length >> 16) & 0xFF));
}

}  // namespace

// Answers 1 while the driver is busy and 2 for a rate or buffer that is too small; nothing has
// been changed in either case.
uint16_t vd_input(uint16_t rate, uint32_t length, FarPtr buffer) {
  if (driver.driver_state != STATE_STOPPED) return 1;
  if (length <= SHORTEST_BUFFER) return 2;
  if (rate < LOWEST_RECORDING_RATE) return 2;
  driver.driver_state = STATE_INPUT;
  driver.bytes_left = length - SHORTEST_BUFFER;
  const auto period = static_cast<uint16_t>(MICROSECONDS_PER_SECOND / rate);
  // The time constant is 256 less the sample period in microseconds: 8000 Hz gives 125 and so 131.
  // The lowest rate, 3892, gives 256 and so 0; a longer period would not fit the byte.
  driver.input_time_constant = static_cast<uint8_t>(-period & 0xFF);
  vd_dsp_write_wait(DSP_SET_TIME_CONSTANT);
  vd_dsp_write_wait(driver.input_time_constant);
  driver.record_header = normalise(buffer);
  driver.block_pointer = far_add(driver.record_header, RECORD_HEADER);
  const uint32_t start = physical_address(driver.block_pointer);
  driver.dma_page = static_cast<uint8_t>((start >> PAGE_BITS) & PAGE_MASK);
  driver.dma_offset = static_cast<uint16_t>(start & 0xFFFF);
  const uint32_t end = start + driver.bytes_left - 1;
  driver.end_offset = static_cast<uint16_t>(end & 0xFFFF);
  driver.page_crossings = static_cast<uint8_t>(((end >> PAGE_BITS) & PAGE_MASK) - driver.dma_page);
  mem_write8(driver.record_header, BLOCK_VOICE);
  write_length(driver.record_header, 0);
  mem_write8(far_add(driver.record_header, 4), driver.input_time_constant);
  mem_write8(far_add(driver.record_header, 5), 0);
  set_status(0);
  install_irq_handler(input_interrupt);
  set_status(0xFFFF);
  next_input_chunk();
  return 0;
}

void next_input_chunk() {
  const uint16_t chunk_end = driver.page_crossings == 0 ? driver.end_offset : LAST_OFFSET_OF_PAGE;
  driver.dma_count = static_cast<uint16_t>(chunk_end - driver.dma_offset);
  driver.bytes_left -= uint32_t{driver.dma_count} + 1;
  // Counts the whole chunk before it arrives; finish_transfer takes off what a stop cut short.
  write_length(driver.record_header,
               block_length(driver.record_header) + uint32_t{driver.dma_count} + 1);
  program_dma(DMA_MODE_INPUT, driver.dma_page, driver.dma_offset, driver.dma_count);
  if (driver.page_crossings != 0) --driver.page_crossings;
  ++driver.dma_page;
  driver.dma_offset = 0;
  vd_dsp_write_wait(DSP_INPUT_8BIT);
  vd_dsp_write_wait(static_cast<uint8_t>(driver.dma_count & 0xFF));
  vd_dsp_write_wait(static_cast<uint8_t>(driver.dma_count >> 8));
}

void input_interrupt(CpuRegs&) {
  // Other interrupts may come in, but this line is held back until the EOI at the end.
  cpu_sti();
  if (driver.bytes_left == 0)
    finish_transfer();
  else
    next_input_chunk();
  vd_port_in(DSP_READ_STATUS);
  port_out8(PIC_COMMAND_PORT, PIC_EOI);
}
