#pragma once
// Animated GIF in the film's own colours: the film's palette is the global
// colour table, a frame shown with other DAC colours (the title sequence's
// fades) carries its own table, so no colour is ever quantised. Each frame
// stores only the rectangle whose colours changed, the pixels in it that
// kept theirs as a transparent colour (as the other GIF makers do, so they
// compress to little); its delay is the virtual time to
// the next, in hundredths with the rounding carried forward, so the whole
// lasts exactly as long as the film.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/vga.h"
#include "platform/machine/clock.h"

class GifWriter {
 public:
  GifWriter();
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // `palette`: the film's 256 colours as 6-bit DAC values; `loops`: play
  // for ever. The descriptor is the GIF writer's until finish.
  bool open(int fd, int width, int height, const DacColour* palette, bool loops,
            std::string& error);
  // 320 x 200 colour numbers shown through `dac` from `at` (ns from the first).
  bool picture(const uint8_t* indices, const DacColour* dac, Nanos at);
  bool finish(Nanos end, std::string& error);

 private:
  struct State;
  std::unique_ptr<State> s_;
};
