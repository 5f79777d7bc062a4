#pragma once
// What a program does to the display, as the platform's observers tell it:
// the DAC colours written through the VGA's ports, and the pictures of one
// colour drawn into the mode 13h frame buffer. Start it on a booted machine
// (a boot stops the observers); one at a time.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine/clock.h"

struct DacWrite {
  uint8_t index, red, green, blue;
  friend bool operator==(const DacWrite&, const DacWrite&) = default;
};

// A picture is drawn row by row: a write all in one colour (not 0), then each
// further row a screen line lower, as long, in that colour, at the same
// machine time. Test pictures are solid, so the colour names the picture.
struct DrawnPicture {
  uint8_t colour;
  Nanos at;
};

class ScreenWatch {
 public:
  ScreenWatch();
  ~ScreenWatch();
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  const std::vector<DacWrite>& dac_writes() const { return dac_writes_; }
  const std::vector<DrawnPicture>& pictures() const { return pictures_; }
  void clear();
  // Called as each picture starts, once it is recorded; it may throw.
  std::function<void(const DrawnPicture&)> on_picture;

 private:
  static void port_written(void* self, uint16_t port, uint8_t value, Nanos at);
  static void frame_buffer_written(void* self, uint32_t linear, uint32_t length, Nanos at);

  std::vector<DacWrite> dac_writes_;
  std::vector<DrawnPicture> pictures_;
  // The DAC's own write state, followed from the port writes.
  uint8_t dac_index_ = 0;
  uint8_t dac_components_[3] = {};
  int dac_component_ = 0;
  // The row run of the picture being drawn.
  bool in_picture_ = false;
  uint32_t last_row_ = 0, row_length_ = 0;
};
