/*
 * Plays a chain of blocks by interrupt. vd_output sets the chain's limits and hooks the interrupt,
 * then walk_blocks steps on until a block starts sound or silence on the card. output_interrupt
 * sends the next chunk of that block or, once bytes_left is 0, walks on. The walk reports the
 * chain's end through end_reached, and its caller must then call finish_transfer, which also
 * closes a recording. Progress is kept in the shared driver record, which the interrupt may change
 * whenever a foreground call lets interrupts in.
 */
#include "viewer/sound/voicedrv/output_engine.h"

#include <algorithm>

#include "platform/machine/memory.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"
#include "platform/machine/vectors.h"
#include "viewer/sound/card_ports.h"
#include "viewer/sound/voice_blocks.h"
#include "viewer/sound/voicedrv/driver_state.h"
#include "viewer/sound/voicedrv/hardware_access.h"

namespace {

constexpr uint32_t VOICE_HEADER = 6;
// A continuation has no time constant or pack byte, so its sound starts two bytes earlier than a
// voice block's.
constexpr uint32_t CONTINUE_HEADER = 4;
constexpr uint32_t PAGE_BITS = 16;
constexpr uint32_t PAGE_MASK = 0xF;
constexpr uint16_t LAST_OFFSET_OF_PAGE = 0xFFFF;
constexpr uint32_t LINEAR_LIMIT = 0x100000;
// Fields the handlers read, counted from the type byte.
constexpr uint32_t VOICE_FIELDS = 6;
constexpr uint32_t SILENCE_FIELDS = 7;
constexpr uint32_t WORD_FIELDS = 6;
constexpr uint8_t FIRST_NUMBERED_COMMAND = 0x61;
constexpr uint8_t LAST_NUMBERED_COMMAND = 0x67;
constexpr uint8_t NUMBERED_LATER_CHUNKS = 0x08;
constexpr uint8_t WITH_REFERENCE_BYTE = 0x01;
constexpr uint8_t FIRST_UNKNOWN_TYPE = 8;

FarPtr field(uint32_t at) { return far_add(driver.block_pointer, at); }
uint8_t byte_at(uint32_t at) { return mem_read8(field(at)); }
uint16_t word_at(uint32_t at) {
  return static_cast<uint16_t>(byte_at(at) | static_cast<uint16_t>(byte_at(at + 1)) << 8);
}

// Whether `bytes` from the current block lie in the memory the chain may use.
bool inside_chain(uint32_t bytes) {
  if (driver.past_chain) return false;
  const uint32_t at = linear_address(driver.block_pointer);
  // Comparing with the room left, instead of adding bytes to the address, cannot wrap round.
  return at < driver.chain_end && bytes <= driver.chain_end - at;
}

// The body bytes of the current block that lie in the chain.
uint32_t body_in_chain() {
  const uint32_t room = driver.chain_end - linear_address(driver.block_pointer);
  const uint32_t held = room > VOICE_BLOCK_HEADER_SIZE ? room - VOICE_BLOCK_HEADER_SIZE : 0;
  return std::min(block_length(driver.block_pointer), held);
}

// The current block and the fields its handler reads lie in the chain: a
// block that runs on past it is taken for the chain's end, except a sound
// block, which plays the sound it holds.
bool block_in_chain() {
  if (!inside_chain(1)) return false;
  const uint8_t type = byte_at(0);
  // An end block may be the chain's last byte, so its length bytes are not asked for.
  if (type == BLOCK_END) return true;
  if (!inside_chain(VOICE_BLOCK_HEADER_SIZE)) return false;
  uint32_t fields = 0;
  if (type == BLOCK_VOICE) fields = VOICE_FIELDS;
  if (type == BLOCK_SILENCE) fields = SILENCE_FIELDS;
  if (type == BLOCK_MARKER || type == BLOCK_REPEAT) fields = WORD_FIELDS;
  if (type == BLOCK_VOICE || type == BLOCK_CONTINUE)
    return inside_chain(std::max(VOICE_BLOCK_HEADER_SIZE, fields));
  const uint64_t extent = std::max<uint64_t>(
      uint64_t{VOICE_BLOCK_HEADER_SIZE} + block_length(driver.block_pointer), fields);
  return extent <= LINEAR_LIMIT && inside_chain(static_cast<uint32_t>(extent));
}

bool callback_passes_over() {
  if (driver.block_callback.is_null()) return false;
  CpuRegs regs;
  regs.es = driver.block_pointer.segment;
  regs.bx = driver.block_pointer.offset;
  regs.ax = 1;
  call_far(driver.block_callback, regs);
  return regs.ax == 0;
}

// A sound block without sound data, or of a pack the command table does not
// reach, is passed over: its transfer would start from what follows it. So
// are the continuations of a passed-over block, which has no rate or
// command to give them.
bool sound_block_playable(uint8_t type) {
  const uint32_t held = body_in_chain();
  if (type == BLOCK_CONTINUE) return held > 0 && !driver.voice_passed_over;
  driver.voice_passed_over = held <= VOICE_SOUND_PREFIX_SIZE || byte_at(5) > MAX_PACK;
  return !driver.voice_passed_over;
}

void start_time_constant(uint8_t time_constant) {
  vd_dsp_write_wait(DSP_SET_TIME_CONSTANT);
  vd_dsp_write_wait(time_constant);
}

// Runs the handler of the current block; false when it started a transfer
// or the chain ended.
bool handle_block(uint8_t type) {
  switch (type) {
    case BLOCK_END:
      driver.end_reached = 1;
      return false;
    case BLOCK_VOICE:
      start_time_constant(byte_at(4));
      driver.transfer_command = TRANSFER_COMMANDS[byte_at(5)];
      setup_audio_block(VOICE_HEADER);
      // The first chunk goes out with the table's command; the adjusted one is for the chunks
      // after it.
      next_output_chunk();
      adjust_transfer_command();
      driver.pass_made_sound = true;
      return false;
    case BLOCK_CONTINUE:
      setup_audio_block(CONTINUE_HEADER);
      adjust_transfer_command();
      next_output_chunk();
      driver.pass_made_sound = true;
      return false;
    case BLOCK_SILENCE:
      // The time constant is stored behind the 16-bit length but is sent first. No DMA is
      // programmed, as the DSP times the silence itself.
      start_time_constant(byte_at(6));
      vd_dsp_write_wait(DSP_SILENCE);
      vd_dsp_write_wait(byte_at(4));
      vd_dsp_write_wait(byte_at(5));
      driver.pass_made_sound = true;
      return false;
    case BLOCK_MARKER:
      set_status(word_at(4));
      next_block();
      return true;
    case BLOCK_REPEAT:
      // The count is of extra passes: 2 plays the stretch three times, going back at 2 and at 1
      // and leaving at 0. A BLOCK_REPEAT met inside a stretch replaces the outer count and start.
      driver.repeat_count = word_at(4);
      next_block();
      // Taken after next_block, so that going back does not meet BLOCK_REPEAT again and reload the
      // count.
      driver.loop_start = driver.block_pointer;
      driver.in_loop = 1;
      driver.pass_made_sound = false;
      return true;
    case BLOCK_REPEAT_END:
      // An endless stretch that made no sound in a whole pass would never
      // give the processor back: it ends as a finished one does.
      if (driver.repeat_count == REPEAT_ENDLESSLY && !driver.pass_made_sound)
        driver.repeat_count = 0;
      if (driver.repeat_count != 0) {
        driver.block_pointer = driver.loop_start;
        if (driver.repeat_count != REPEAT_ENDLESSLY) --driver.repeat_count;
        driver.pass_made_sound = false;
      } else {
        driver.in_loop = 0;
        next_block();
      }
      return true;
    default:
      next_block();
      return true;
  }
}

}  // namespace

uint32_t block_length(FarPtr block) {
  return mem_read8(far_add(block, 1)) | static_cast<uint32_t>(mem_read8(far_add(block, 2))) << 8 |
         static_cast<uint32_t>(mem_read8(far_add(block, 3))) << 16;
}

// Steps by linear address, so a body longer than 64 KB is passed whole. At the chain's end
// block_pointer stays where it was; past_chain then makes inside_chain refuse every block until
// vd_output clears it.
void next_block() {
  // A header that is not wholly in the chain has no length to go by.
  if (!inside_chain(VOICE_BLOCK_HEADER_SIZE)) {
    driver.past_chain = true;
    return;
  }
  const uint64_t next = uint64_t{linear_address(driver.block_pointer)} + VOICE_BLOCK_HEADER_SIZE +
                        block_length(driver.block_pointer);
  if (next >= driver.chain_end) {
    driver.past_chain = true;
    return;
  }
  driver.block_pointer = far_from_linear(static_cast<uint32_t>(next));
}

// On return either the card has been started, and its interrupt carries on from here, or
// end_reached is set and the caller has to finish the transfer.
void walk_blocks() {
  for (;;) {
    if (!block_in_chain()) {
      driver.end_reached = 1;
      return;
    }
    if (callback_passes_over()) {
      next_block();
      continue;
    }
    const uint8_t type = byte_at(0);
    if (type >= FIRST_UNKNOWN_TYPE ||
        ((type == BLOCK_VOICE || type == BLOCK_CONTINUE) && !sound_block_playable(type))) {
      next_block();
      continue;
    }
    if (!handle_block(type)) return;
  }
}

// Splits the sound at 64 KB pages, which the DMA address counter cannot cross. Sound of 0x30 bytes
// at 0x2FFF0 ends at 0x3001F: page 2, offset 0xFFF0, one crossing, end_offset 0x001F. At least one
// byte of sound is needed, or the end would lie before the start; sound_block_playable turns empty
// blocks away.
void setup_audio_block(uint32_t header_size) {
  const uint32_t start = physical_address(driver.block_pointer) + header_size;
  driver.dma_page = static_cast<uint8_t>((start >> PAGE_BITS) & PAGE_MASK);
  driver.dma_offset = static_cast<uint16_t>(start & 0xFFFF);
  driver.bytes_left = body_in_chain() - (header_size - VOICE_BLOCK_HEADER_SIZE);
  const uint32_t end = start + driver.bytes_left - 1;
  driver.end_offset = static_cast<uint16_t>(end & 0xFFFF);
  driver.page_crossings = static_cast<uint8_t>(((end >> PAGE_BITS) & PAGE_MASK) - driver.dma_page);
}

// In the example above, the first chunk runs to 0xFFFF with dma_count 0x0F (16 bytes), and the
// second covers offsets 0 to 0x1F of page 3, which brings bytes_left to 0.
void next_output_chunk() {
  const uint16_t chunk_end = driver.page_crossings == 0 ? driver.end_offset : LAST_OFFSET_OF_PAGE;
  driver.dma_count = static_cast<uint16_t>(chunk_end - driver.dma_offset);
  driver.bytes_left -= uint32_t{driver.dma_count} + 1;
  program_dma(DMA_MODE_OUTPUT, driver.dma_page, driver.dma_offset, driver.dma_count);
  if (driver.page_crossings != 0) --driver.page_crossings;
  ++driver.dma_page;
  driver.dma_offset = 0;
  // The DMA channel must be ready before this, because the DSP starts asking for data once it has
  // the command and count.
  vd_dsp_write_wait(driver.transfer_command);
  vd_dsp_write_wait(static_cast<uint8_t>(driver.dma_count & 0xFF));
  vd_dsp_write_wait(static_cast<uint8_t>(driver.dma_count >> 8));
}

// Drops the reference byte from the command for later chunks, since only a block's first chunk
// carries one: 0x61 becomes 0x69, 0x75 becomes 0x74, and 0x14 stays as it is.
void adjust_transfer_command() {
  const uint8_t command = driver.transfer_command;
  if (command >= FIRST_NUMBERED_COMMAND && command <= LAST_NUMBERED_COMMAND)
    driver.transfer_command = static_cast<uint8_t>(command | NUMBERED_LATER_CHUNKS);
  else
    driver.transfer_command = static_cast<uint8_t>(command & ~WITH_REFERENCE_BYTE);
}

void output_interrupt(CpuRegs&) {
  // Read for its effect, not its value: it acknowledges the card's interrupt.
  vd_port_in(DSP_READ_STATUS);
  port_out8(PIC_COMMAND_PORT, PIC_EOI);
  cpu_sti();
  if (driver.bytes_left == 0) {
    next_block();
    walk_blocks();
    if (driver.end_reached != 0) finish_transfer();
  } else {
    next_output_chunk();
  }
}

void finish_transfer() {
  port_out8(DMA_SINGLE_MASK_PORT, DMA_MASK_CHANNEL1);
  remove_irq_handler();
  if (driver.driver_state == STATE_INPUT) {
    const uint8_t low = port_in8(DMA_CHANNEL1_COUNT_PORT);
    const uint8_t high = port_in8(DMA_CHANNEL1_COUNT_PORT);
    // The register holds one less than the bytes still to come, so a completed chunk reads 0xFFFF
    // and gives 0 here. The header's length has counted each chunk in full when it was started, so
    // the bytes that did not arrive come off, and the fields before the sound are added.
    const auto untransferred = static_cast<uint16_t>((low | high << 8) + 1);
    const uint32_t length =
        (block_length(driver.record_header) - untransferred + VOICE_SOUND_PREFIX_SIZE) & 0xFFFFFF;
    mem_write8(far_add(driver.record_header, 1), static_cast<uint8_t>(length & 0xFF));
    mem_write8(far_add(driver.record_header, 2), static_cast<uint8_t>((length >> 8) & 0xFF));
    mem_write8(far_add(driver.record_header, 3), static_cast<uint8_t>(length >> 16));
    mem_write8(far_add(driver.record_header, VOICE_BLOCK_HEADER_SIZE + length), BLOCK_END);
  }
  driver.driver_state = STATE_STOPPED;
  driver.in_loop = 0;
  driver.repeat_count = 0;
  set_status(0);
  vd_port_in(DSP_READ_STATUS);
}

// Answers 1 while a transfer is running. A chain with nothing to play is finished within the call
// and still answers 0.
uint16_t vd_output(FarPtr first_block, uint32_t chain_bytes) {
  if (driver.driver_state != STATE_STOPPED) return 1;
  driver.driver_state = STATE_OUTPUT;
  driver.block_pointer = normalise(first_block);
  const uint32_t start = linear_address(driver.block_pointer);
  // Added in 64 bits so that a huge chain_bytes ends at the 1 MB limit instead of wrapping.
  driver.chain_end =
      static_cast<uint32_t>(std::min<uint64_t>(uint64_t{start} + chain_bytes, LINEAR_LIMIT));
  driver.past_chain = false;
  driver.voice_passed_over = false;
  driver.end_reached = 0;
  driver.repeat_count = 0;
  driver.in_loop = 0;
  driver.bytes_left = 0;
  set_status(0);
  install_irq_handler(output_interrupt);
  set_status(0xFFFF);
  walk_blocks();
  if (driver.end_reached != 0) finish_transfer();
  return 0;
}

uint16_t vd_stop() {
  if (driver.driver_state == STATE_STOPPED) return 1;
  halt_dma();
  finish_transfer();
  return 0;
}

// Leaves the state, the handler and the DMA registers as they are, so vd_continue needs just one
// DSP command.
uint16_t vd_pause() {
  if (driver.driver_state != STATE_OUTPUT) return 1;
  halt_dma();
  return 0;
}

uint16_t vd_continue() {
  if (driver.driver_state != STATE_OUTPUT) return 1;
  vd_dsp_write_wait(DSP_CONTINUE_DMA);
  return 0;
}

// Answers 1 outside a repeated stretch. Mode 0 lets the current pass play out, and
// BLOCK_REPEAT_END then finds a count of 0 and goes on; another mode halts the sound and resumes
// behind the stretch's end.
uint16_t vd_break_loop(uint16_t mode) {
  const bool was = cpu_save_and_disable();
  uint16_t result = 0;
  if (driver.in_loop == 0) {
    result = 1;
  } else {
    driver.repeat_count = 0;
    driver.in_loop = 0;
    if (mode != 0) {
      halt_dma();
      // The transfer may have ended by itself while the halt waited.
      if (driver.driver_state == STATE_OUTPUT) {
        while (block_in_chain() && byte_at(0) != BLOCK_REPEAT_END && byte_at(0) != BLOCK_END)
          next_block();
        // Without a stretch end before the chain's end, output ends there.
        if (block_in_chain() && byte_at(0) == BLOCK_REPEAT_END) {
          next_block();
          walk_blocks();
        } else {
          driver.end_reached = 1;
        }
        if (driver.end_reached != 0) finish_transfer();
      }
    }
  }
  cpu_restore(was);
  return result;
}
