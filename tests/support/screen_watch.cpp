/*
 * Registers two observers for the object's lifetime and turns raw writes into records. Port writes
 * run through a small copy of the DAC's index and component state, giving one DacWrite per
 * finished colour; frame buffer writes are joined into pictures by comparing each with the row
 * before it. The destructor takes both observers off, since they were given `this`.
 */
#include "tests/support/screen_watch.h"

#include "platform/devices/vga.h"
#include "platform/machine/memory.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"

namespace {
constexpr uint32_t FRAME_BUFFER_LINEAR = static_cast<uint32_t>(GRAPHICS_SEGMENT) << 4;
constexpr uint32_t SCREEN_LINE = GRAPHICS_WIDTH;
constexpr uint32_t FRAME_BUFFER_BYTES = GRAPHICS_WIDTH * GRAPHICS_HEIGHT;

// The one colour of `length` bytes of memory, or 0 when they differ.
uint8_t solid_colour(uint32_t linear, uint32_t length) {
  const uint8_t* bytes = mem_linear(linear);
  for (uint32_t i = 1; i < length; ++i) {
    if (bytes[i] != bytes[0]) return 0;
  }
  return bytes[0];
}
}  // namespace

ScreenWatch::ScreenWatch() {
  ports_observe_writes(port_written, this);
  mem_observe_writes(FRAME_BUFFER_LINEAR, FRAME_BUFFER_BYTES, frame_buffer_written, this);
}

ScreenWatch::~ScreenWatch() {
  ports_observe_writes(nullptr, nullptr);
  mem_observe_writes(0, 0, nullptr, nullptr);
}

void ScreenWatch::clear() {
  dac_writes_.clear();
  pictures_.clear();
  in_picture_ = false;
}

void ScreenWatch::port_written(void* self, uint16_t port, uint8_t value, Nanos) {
  auto& w = *static_cast<ScreenWatch*>(self);
  if (port == VGA_DAC_WRITE_INDEX_PORT) {
    w.dac_index_ = value;
    // A new index drops a colour that was only partly written.
    w.dac_component_ = 0;
  } else if (port == VGA_DAC_DATA_PORT) {
    w.dac_components_[w.dac_component_] = value;
    if (++w.dac_component_ == DAC_COMPONENTS) {
      w.dac_component_ = 0;
      w.dac_writes_.push_back(
          {w.dac_index_, w.dac_components_[0], w.dac_components_[1], w.dac_components_[2]});
      // The index moves on by itself, so a run of data writes fills successive colours; as a
      // uint8_t it goes from 255 to 0.
      ++w.dac_index_;
    }
  }
}

void ScreenWatch::frame_buffer_written(void* self, uint32_t linear, uint32_t length, Nanos at) {
  auto& w = *static_cast<ScreenWatch*>(self);
  const uint8_t colour = solid_colour(linear, length);
  // The same row drawn twice fails the address test and so counts as a new picture.
  const bool next_row = w.in_picture_ && linear == w.last_row_ + SCREEN_LINE &&
                        length == w.row_length_ && colour == w.pictures_.back().colour &&
                        at == w.pictures_.back().at;
  if (next_row) {
    w.last_row_ = linear;
    return;
  }
  w.in_picture_ = colour != 0;
  if (!w.in_picture_) return;
  w.last_row_ = linear;
  w.row_length_ = length;
  w.pictures_.push_back({colour, at});
  // Comes last, so the record and the row state are complete if the callback throws.
  if (w.on_picture) w.on_picture(w.pictures_.back());
}
