// What the terminal backend spends on one mode 13h picture: the kitty image
// (base64 RGB), the sixel image at one and two steps, and the half blocks
// for a 100 x 30 terminal with the texts over them. Counters: bytes sent per
// picture, and pictures a second the encoder keeps up with (the backend
// sends at most 25 a second).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/devices/vga.h"
#include "platform/host/terminal_pictures.h"
#include "platform/host/terminal_screen.h"

namespace {

struct Screen {
  std::vector<uint8_t> frame = std::vector<uint8_t>(GRAPHICS_WIDTH * GRAPHICS_HEIGHT);
  DacColour dac[DAC_COLOURS];
  Screen() {
    for (int i = 0; i < DAC_COLOURS; ++i) {
      dac[i] = DacColour{static_cast<uint8_t>(i % 64), static_cast<uint8_t>(i / 4),
                         static_cast<uint8_t>((i * 5) % 64)};
    }
    // A film-like screen: a gradient sky and a busy picture in the middle.
    for (int y = 0; y < GRAPHICS_HEIGHT; ++y) {
      for (int x = 0; x < GRAPHICS_WIDTH; ++x) {
        bool middle = x > 100 && x < 220 && y > 60 && y < 140;
        frame[static_cast<size_t>(y * GRAPHICS_WIDTH + x)] =
            static_cast<uint8_t>(middle ? (x * 7 + y * 13) % 256 : y / 4);
      }
    }
  }
};

void report(benchmark::State& state, size_t bytes) {
  state.counters["bytes/picture"] = static_cast<double>(bytes);
  state.counters["pictures/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_KittyPicture(benchmark::State& state) {
  Screen s;
  PictureFit fit = terminal_picture_fit(100, 30, 0, 0);
  std::string out;
  for (auto _ : state) {
    out.clear();
    kitty_picture(s.frame.data(), s.dac, fit, out);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, out.size());
}
BENCHMARK(BM_KittyPicture);

void BM_SixelPicture(benchmark::State& state) {
  Screen s;
  // 10 x 20 pixel cells: one step on 40 x 15 cells' worth, two on 100 x 30.
  PictureFit fit = state.range(0) == 1 ? terminal_picture_fit(80, 25, 640, 400)
                                       : terminal_picture_fit(100, 30, 1000, 600);
  std::string out;
  for (auto _ : state) {
    out.clear();
    sixel_picture(s.frame.data(), s.dac, fit, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["step"] = static_cast<double>(fit.pixel_width / GRAPHICS_WIDTH);
  report(state, out.size());
}
BENCHMARK(BM_SixelPicture)->Arg(1)->Arg(2);

void BM_HalfBlocks(benchmark::State& state) {
  Screen s;
  std::vector<GraphicsTextCell> texts(GRAPHICS_TEXT_CELLS);
  TerminalGrid wanted;
  std::string out;
  size_t bytes = 0;
  for (auto _ : state) {
    TerminalGrid shown;  // a whole redraw each time
    out.clear();
    terminal_compose_graphics(s.frame.data(), s.dac, 100, 30, wanted, texts.data());
    terminal_update(shown, wanted, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes);
}
BENCHMARK(BM_HalfBlocks);

}  // namespace
