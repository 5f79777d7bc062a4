// Writes the bundled demo animations into the folder named by argv[1]:
// MORNING.ZM chains to SHAPES.ZM, which chains to POSTCARD.ZM, a version 2
// file that the viewer upgrades by itself before playing it. MORNING sounds
// clips at 8000 samples a second; SHAPES loops one at 11111 while it waits
// for a key. On the sound card the clips use every packing it decodes: plain
// bytes, and 4-, 2.6- and 2-bit ADPCM. TUNNEL.ZM is far larger than conventional memory: it plays
// from extended memory.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tools/zmwriter/adpcm_encoder.h"
#include "tools/zmwriter/zm_writer.h"

namespace {

using zmw::Bytes;
using Frames = std::vector<uint16_t>;

constexpr uint8_t WHITE = 255;
constexpr uint8_t SKY = 0;      // 0..63: blue ramp
constexpr uint8_t FIRE = 64;    // 64..127: red to yellow
constexpr uint8_t GRASS = 128;  // 128..191: greens
constexpr uint8_t GREY = 192;   // 192..254: greys

Bytes demo_palette(uint8_t r0, uint8_t g0, uint8_t b0) {
  Bytes p(ZM_PALETTE_SIZE);
  auto set = [&p](int i, int r, int g, int b) {
    p[3 * i] = static_cast<uint8_t>(r);
    p[3 * i + 1] = static_cast<uint8_t>(g);
    p[3 * i + 2] = static_cast<uint8_t>(b);
  };
  for (int k = 0; k < 64; ++k) {
    set(SKY + k, k / 4, k / 2 + 8, 20 + k * 43 / 63);
    set(FIRE + k, 63, k, k / 6);
    set(GRASS + k, k / 5, 16 + k * 47 / 63, k / 4);
    if (GREY + k < 255) set(GREY + k, k, k, k);
  }
  set(WHITE, 63, 63, 63);
  set(0, r0, g0, b0);
  return p;
}

zmw::Picture picture_of(int w, int h, uint8_t (*shade)(int x, int y, int w, int h)) {
  zmw::Picture p{static_cast<int16_t>(w), static_cast<int16_t>(h), {}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) p.pixels.push_back(shade(x, y, w, h));
  }
  return p;
}

// A VGA pixel of mode 13h is 1.2 times as tall as wide on the 4:3 screen:
// a round thing is that much wider than tall in pixels, and its distances
// count a row as 1.2 columns.
constexpr double PIXEL_ASPECT = 1.2;
int round_height(int width) { return static_cast<int>(width / PIXEL_ASPECT + 0.5); }
double screen_distance(double dx, double dy) {
  return std::sqrt(dx * dx + (dy * PIXEL_ASPECT) * (dy * PIXEL_ASPECT));
}

uint8_t sky_at_row(int y) { return static_cast<uint8_t>(SKY + 1 + y * 62 / 199); }

uint8_t sky(int, int y, int, int) { return sky_at_row(y); }

// A sun whose corners match the sky of the rows it crosses (it flies at y = 60).
uint8_t sun(int x, int y, int w, int h) {
  double dx = x - (w - 1) / 2.0, dy = y - (h - 1) / 2.0;
  // A margin of sky all round, so the sun leaves no trail as it moves.
  double r = screen_distance(dx, dy) / (w / 2.0 - 2);
  if (r > 1.0) return sky_at_row(60 + y);
  return static_cast<uint8_t>(FIRE + 63 - static_cast<int>(r * 50));
}

uint8_t diamond(int x, int y, int w, int h) {
  int d = std::abs(x - w / 2) + std::abs(y - h / 2);
  if (d > w / 2 - 2) return 0;
  return static_cast<uint8_t>(GRASS + 63 - d * 63 / (w / 2 + 1));
}

uint8_t ring(int x, int y, int w, int h) {
  double dx = x - (w - 1) / 2.0, dy = y - (h - 1) / 2.0;
  double r = screen_distance(dx, dy);
  if (r > w / 2.0 - 2 || r < w / 4.0) return 0;
  return static_cast<uint8_t>(FIRE + static_cast<int>(r * 2) % 64);
}

// Moving pictures keep a frame of background so they leave no trail.
bool on_frame(int x, int y, int w, int h) { return x == 0 || y == 0 || x == w - 1 || y == h - 1; }

uint8_t stripes(int x, int y, int w, int h) {
  if (on_frame(x, y, w, h)) return 0;
  return static_cast<uint8_t>(GREY + ((x + y) / 6 % 2 == 0 ? 60 : 20));
}

uint8_t checker(int x, int y, int w, int h) {
  if (on_frame(x, y, w, h)) return 0;
  return static_cast<uint8_t>((x / 10 + y / 10) % 2 == 0 ? SKY + 50 : GRASS + 40);
}

void add(Frames& f, std::initializer_list<uint16_t> words) { f.insert(f.end(), words); }

void add_text(Frames& f, uint16_t column, uint16_t row, uint8_t colour, const std::string& text) {
  add(f, {CMD_TEXT_STYLE, column, row, colour, CMD_TEXT});
  for (char c : text) f.push_back(static_cast<uint8_t>(c));
  f.push_back(0);
}

void add_chain(Frames& f, const std::string& name) {
  f.push_back(CMD_CHAIN);
  for (char c : name) f.push_back(static_cast<uint8_t>(c));
  f.push_back(0);
}

// Sound clips, as time constants of the voice format: 256 - 1000000 / rate.
constexpr uint8_t RATE_8000 = 131;
constexpr uint8_t RATE_11111 = 166;

// A smooth tone of `count` samples, `period` samples a cycle: ADPCM follows
// a sine far better than the steps of a square wave.
Bytes sine_tone(uint32_t count, double period) {
  constexpr double PI = 3.14159265358979323846;
  Bytes out(count);
  for (uint32_t i = 0; i < count; ++i)
    out[i] = static_cast<uint8_t>(128 + std::lround(90 * std::sin(2 * PI * i / period)));
  return out;
}

// An 8000 samples a second chime: three rising notes, plain or packed.
Bytes chime(uint8_t pack) {
  Bytes tone;
  for (uint32_t period : {16u, 12u, 10u}) {
    Bytes part = pack == 0 ? zmw::square_wave(1600, period) : sine_tone(1600, period);
    tone.insert(tone.end(), part.begin(), part.end());
  }
  if (pack != 0) tone = zmw::AdpcmEncoder(pack).start(tone);
  return zmw::VoiceClipBuilder().voice(RATE_8000, pack, tone).end().bytes();
}

// A two-tone call with a pause, repeated, at 8000 samples a second. The
// speaker plays only a clip's first block, so a plain tone comes first; the
// repeated tones are 2.6-bit ADPCM, the second continuing the first.
Bytes call() {
  zmw::AdpcmEncoder packer(2);
  const Bytes first = packer.start(sine_tone(1200, 20));
  const Bytes second = packer.more(sine_tone(1200, 14));
  return zmw::VoiceClipBuilder()
      .voice(RATE_8000, 0, zmw::square_wave(1200, 20))
      .text("two tones")
      .repeat(2)
      .voice(RATE_8000, 2, first)
      .continuation(second)
      .silence(800, RATE_8000)
      .repeat_end()
      .end()
      .bytes();
}

// A bouncing tune at 11111 samples a second, made to loop: each note
// followed by a rest of the middle level, which the speaker holds silent.
// 4-bit ADPCM on the card.
Bytes bounce() {
  constexpr uint8_t MIDDLE = 0x80;
  Bytes tune;
  for (uint32_t period : {25u, 20u, 17u, 20u, 25u, 33u}) {
    Bytes note = sine_tone(1100, period);
    tune.insert(tune.end(), note.begin(), note.end());
    tune.insert(tune.end(), 550, MIDDLE);
  }
  return zmw::VoiceClipBuilder()
      .voice(RATE_11111, 1, zmw::AdpcmEncoder(1).start(tune))
      .end()
      .bytes();
}

zmw::AnimationV3 morning() {
  zmw::AnimationV3 a;
  a.title = "Morning Over the Bay";
  a.author = "Officina Bitmap";
  a.author_check = true;
  a.palette = demo_palette(0, 8, 20);
  a.pictures = {picture_of(320, 200, sky), picture_of(48, round_height(48), sun)};
  a.clips = {{chime(0), 0, {}}, {call(), 0, {}}};
  Frames& f = a.frames;
  add(f, {0});
  add_text(f, 10, 1, WHITE, "GOOD MORNING");
  add(f, {CMD_WAIT, 100, CMD_SOUND_ONCE, 0});
  add(f,
      {CMD_PLACE_WRAP, CMD_POSITION, 300, 60, CMD_MOVE_RIGHT, CMD_LOOP_START, 79, 1, CMD_LOOP_END});
  add(f, {CMD_STOP_HORIZONTAL, CMD_FILL_RECT, 0, 170, 319, 199, GRASS + 20});
  add_text(f, 6, 12, WHITE, "ON TO THE SHAPES...");
  add(f, {CMD_SOUND_ONCE, 1, CMD_WAIT_SOUND, CMD_WAIT, 150});
  add_chain(f, "SHAPES");
  return a;
}

zmw::AnimationV3 shapes() {
  zmw::AnimationV3 a;
  a.title = "Shapes at Play";
  a.author = "Gruppo Quadrato";
  a.palette = demo_palette(6, 0, 10);
  a.pictures = {picture_of(64, 64, diamond), picture_of(64, round_height(64), ring),
                picture_of(100, 40, stripes), picture_of(80, 50, checker)};
  a.clips = {{chime(3), 0, {}}, {bounce(), 0, {}}};
  Frames& f = a.frames;
  for (uint16_t p = 0; p < 4; ++p) add(f, {p, CMD_WAIT, 60});
  add(f, {CMD_FILL_RECT, 0, 0, 319, 199, 0, CMD_PLACE_INSIDE, CMD_POSITION, 10, 10, CMD_MOVE_RIGHT,
          CMD_MOVE_DOWN, CMD_LOOP_START, 39, 1, CMD_LOOP_END});
  add(f,
      {CMD_MOVE_UP, CMD_LOOP_START, 39, 3, CMD_LOOP_END, CMD_STOP_VERTICAL, CMD_STOP_HORIZONTAL});
  add(f, {CMD_PLACE_FREE, CMD_POSITION, static_cast<uint16_t>(-50), 150, CMD_MOVE_RIGHT,
          CMD_LOOP_START, 59, 2, CMD_LOOP_END, CMD_STOP_HORIZONTAL});
  add(f, {CMD_SOUND_LOOP, 1});
  add_text(f, 9, 6, WHITE, "PRESS A KEY TO GO ON");
  add(f, {CMD_WAIT_KEY, CMD_SOUND_ONCE, 0, CMD_WAIT_SOUND});
  add_chain(f, "POSTCARD");
  return a;
}

zmw::AnimationV2 postcard() {
  zmw::AnimationV2 a;
  a.title = "Postcard From Before";
  a.author = "Archivio Antico";
  a.palette = demo_palette(10, 6, 2);
  for (int s = 0; s < 3; ++s) {
    Bytes screen(SCREEN_BLOCK_SIZE);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        int band = (x + s * 40) / 40 % 2;
        screen[static_cast<size_t>(320 * y + x)] =
            static_cast<uint8_t>(band == 0 ? GREY + 10 + y * 40 / 200 : FIRE + s * 20 + y / 10);
      }
    }
    a.screens.push_back(std::move(screen));
  }
  Frames f{CMD_LOOP_START, 3, 0, 1, 2, CMD_LOOP_END};
  add_text(f, 11, 6, WHITE, "GREETINGS FROM THE PAST");
  add(f, {CMD_WAIT, 200, CMD_END});
  a.frames = f;
  return a;
}

// A flight down a striped tunnel, one full-screen picture a step: the
// pictures differ, so every one of them must be kept.
constexpr int TUNNEL_PICTURES = 300;

zmw::AnimationV3 tunnel() {
  zmw::AnimationV3 a;
  a.title = "Down the Long Tunnel";
  a.author = "Officina Bitmap";
  a.palette = demo_palette(0, 0, 0);
  // Per pixel: depth from the distance to the centre, and the angle round it.
  std::vector<int> depth(320 * 200), angle(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double dx = x - 160, dy = (y - 100) * 1.2;
      const double r = std::sqrt(dx * dx + dy * dy) + 1;
      depth[static_cast<size_t>(y * 320 + x)] = static_cast<int>(4096 / r);
      angle[static_cast<size_t>(y * 320 + x)] =
          static_cast<int>((std::atan2(dy, dx) + M_PI) * 32 / M_PI);
    }
  }
  for (int t = 0; t < TUNNEL_PICTURES; ++t) {
    zmw::Picture p{320, 200, Bytes(320 * 200)};
    for (size_t i = 0; i < p.pixels.size(); ++i) {
      const int ring = (depth[i] + t * 3) / 16 % 2;
      const int shade = std::min(63, 4096 / (depth[i] + 64));
      const int twist = (angle[i] + t / 4) / 8 % 2;
      p.pixels[i] = static_cast<uint8_t>((ring ^ twist) ? FIRE + shade : SKY + shade);
    }
    a.pictures.push_back(std::move(p));
  }
  Frames& f = a.frames;
  for (uint16_t t = 0; t < TUNNEL_PICTURES; ++t) f.push_back(t);
  add_text(f, 7, 12, WHITE, "300 PICTURES, 19 MB");
  add(f, {CMD_WAIT, 150, CMD_END});
  return a;
}

bool write(const std::filesystem::path& dir, const char* name, const std::string& image) {
  std::ofstream out(dir / name, std::ios::binary);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  // An option is not a folder to fill.
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << "usage: zm_make_demo FOLDER\n";
    return 2;
  }
  std::filesystem::path dir(argv[1]);
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  bool ok = write(dir, "MORNING.ZM", zmw::write_v3(morning())) &&
            write(dir, "SHAPES.ZM", zmw::write_v3(shapes())) &&
            write(dir, "POSTCARD.ZM", zmw::write_v2(postcard())) &&
            write(dir, "TUNNEL.ZM", zmw::write_v3(tunnel()));
  if (!ok) {
    std::cerr << "zm_make_demo: cannot write into " << dir << "\n";
    return 1;
  }
  return 0;
}
