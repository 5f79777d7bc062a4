#include "platform/devices/vga.h"

#include <cstring>
#include <initializer_list>

#include "platform/devices/default_font.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"

namespace {

VgaState g_vga;

constexpr Nanos FRAMES_PER_SECOND = 70;
// Status reads closer together than this belong to one polling loop.
constexpr Nanos POLL_GAP_NS = 16 * NS_PER_US;
constexpr uint8_t POLLS_BEFORE_WAIT = 3;
// Bit 0 (display inactive) is set along with bit 3 during the retrace.
constexpr uint8_t STATUS_DISPLAY_INACTIVE = 0x01;
constexpr uint8_t STATUS_IN_RETRACE = VGA_STATUS_RETRACE | STATUS_DISPLAY_INACTIVE;
// What the DAC state register reads: the last index port written.
constexpr uint8_t DAC_STATE_READING = 0x03;
constexpr uint8_t DAC_STATE_WRITING = 0x00;
// Power-on text cell: a blank, light grey on black.
constexpr uint16_t BLANK_CELL = 0x0720;

// The text attribute's colour nibble and the registers it selects: brown
// (6) shows register 20, the bright colours (8-15) registers 56-63.
constexpr uint8_t TEXT_COLOUR_MASK = 0x0F;
constexpr uint8_t BROWN = 6;
constexpr uint8_t BROWN_REGISTER = 20;
constexpr uint8_t FIRST_BRIGHT = 8;
constexpr uint8_t BRIGHT_REGISTER_BASE = 48;

// The text DAC: 64 colours whose bits 0-2 add two thirds of blue, green and
// red and bits 3-5 one third.
constexpr int TEXT_DAC_COLOURS = 64;
constexpr uint8_t TWO_THIRDS = 42;
constexpr uint8_t ONE_THIRD = 21;

// The default 256-colour table: the text colours, 16 greys, then 9 hue
// circles of 24 steps, each component a third of the circle behind the last.
constexpr int GREY_BASE = 16;
constexpr int HUE_BASE = 32;
constexpr int HUE_STEPS = 24;
constexpr int HUE_THIRD = HUE_STEPS / 3;

uint64_t frame_index(Nanos t) { return vga_frame_index(t); }
Nanos frame_start(uint64_t k) { return vga_frame_start(k); }

uint8_t status_at(Nanos t) { return vga_in_retrace(t) ? STATUS_IN_RETRACE : 0; }

uint8_t read_status() {
  VgaState& s = g_vga;
  Nanos now = clock_now();
  uint8_t value = status_at(now);
  if (value == s.status_last && now - s.status_last_time <= POLL_GAP_NS) {
    ++s.status_repeats;
  } else {
    s.status_repeats = 0;
  }
  if (s.status_repeats >= POLLS_BEFORE_WAIT) {
    // Nothing can change before the next edge: go there instead of spinning.
    bool in_retrace = value != 0;
    uint64_t k = frame_index(now);
    Nanos edge = in_retrace ? frame_start(k) + VGA_RETRACE_NS : frame_start(k + 1);
    clock_wait_until(edge);
    // A late wake-up in real time must still let the program see the retrace.
    value = in_retrace ? status_at(clock_now()) : STATUS_IN_RETRACE;
    s.status_repeats = 0;
  }
  s.status_last = value;
  s.status_last_time = clock_now();
  return value;
}

uint8_t vga_port_read(void*, uint16_t port) {
  VgaState& s = g_vga;
  switch (port) {
    case VGA_DAC_WRITE_INDEX_PORT:
      return s.dac_write_index;
    case VGA_DAC_READ_INDEX_PORT:
      return s.dac_reading ? DAC_STATE_READING : DAC_STATE_WRITING;
    case VGA_DAC_DATA_PORT: {
      const DacColour& c = s.dac[s.dac_read_index];
      uint8_t v = s.dac_read_component == 0 ? c.r : s.dac_read_component == 1 ? c.g : c.b;
      if (++s.dac_read_component == DAC_COMPONENTS) {
        s.dac_read_component = 0;
        ++s.dac_read_index;
      }
      return v;
    }
    case VGA_INPUT_STATUS_PORT:
      return read_status();
    default:
      return OPEN_BUS_VALUE;
  }
}

void vga_port_write(void*, uint16_t port, uint8_t value) {
  VgaState& s = g_vga;
  switch (port) {
    case VGA_DAC_WRITE_INDEX_PORT:
      s.dac_write_index = value;
      s.dac_write_component = 0;
      s.dac_reading = false;
      break;
    case VGA_DAC_READ_INDEX_PORT:
      s.dac_read_index = value;
      s.dac_read_component = 0;
      s.dac_reading = true;
      break;
    case VGA_DAC_DATA_PORT:
      s.dac_latch[s.dac_write_component] = value & DAC_COMPONENT_MASK;
      if (++s.dac_write_component == DAC_COMPONENTS) {
        s.dac_write_component = 0;
        s.dac[s.dac_write_index] = DacColour{s.dac_latch[0], s.dac_latch[1], s.dac_latch[2]};
        ++s.dac_write_index;
        vga_mark_changed();
      }
      break;
    default:
      break;
  }
}

// One component of the hue circle of the 256-colour table: which of the
// five levels it is at step `j`.
uint8_t hue_step(int j) {
  static const uint8_t RAMP[HUE_STEPS] = {0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                                          4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  return RAMP[((j % HUE_STEPS) + HUE_STEPS) % HUE_STEPS];
}

}  // namespace

VgaState& vga_state() {
  // Program writes to video memory are noticed once a frame, when a backend
  // looks; a clock event for it would end every idle poll at each frame.
  Nanos now = clock_now();
  if (now >= g_vga.next_memory_check) {
    // Once a frame, from the moment its scan-out starts: a picture drawn
    // in the retrace belongs to that frame.
    uint64_t k = frame_index(now);
    if (now >= vga_scan_out_start(frame_start(k))) ++k;
    g_vga.next_memory_check = vga_scan_out_start(frame_start(k));
    vga_check_memory();
  }
  return g_vga;
}

void vga_mark_changed() { ++g_vga.generation; }

uint8_t vga_text_colour_register(uint8_t colour) {
  colour &= TEXT_COLOUR_MASK;
  if (colour == BROWN) return BROWN_REGISTER;
  if (colour >= FIRST_BRIGHT) return static_cast<uint8_t>(BRIGHT_REGISTER_BASE + colour);
  return colour;
}

void vga_load_text_dac() {
  for (int i = 0; i < DAC_COLOURS; ++i) {
    DacColour c{0, 0, 0};
    if (i < TEXT_DAC_COLOURS) {
      c.b = static_cast<uint8_t>(((i & 1) ? TWO_THIRDS : 0) + ((i & 8) ? ONE_THIRD : 0));
      c.g = static_cast<uint8_t>(((i & 2) ? TWO_THIRDS : 0) + ((i & 16) ? ONE_THIRD : 0));
      c.r = static_cast<uint8_t>(((i & 4) ? TWO_THIRDS : 0) + ((i & 32) ? ONE_THIRD : 0));
    }
    g_vga.dac[i] = c;
  }
  vga_mark_changed();
}

void vga_load_default_dac() {
  static const uint8_t GREYS[VGA_TEXT_COLOURS] = {0,  5,  8,  11, 14, 17, 20, 24,
                                                  28, 32, 36, 40, 45, 50, 56, 63};
  // Per intensity (high, middle, low) and saturation (full, half, light):
  // the five levels a hue component steps through.
  static const uint8_t LEVELS[3][3][5] = {
      {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
      {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
      {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}}};
  vga_load_text_dac();
  // The first 16 are the text colours in colour order.
  for (uint8_t k = 0; k < VGA_TEXT_COLOURS; ++k) {
    g_vga.dac[k] = g_vga.dac[vga_text_colour_register(k)];
  }
  for (int i = 0; i < VGA_TEXT_COLOURS; ++i) {
    g_vga.dac[GREY_BASE + i] = DacColour{GREYS[i], GREYS[i], GREYS[i]};
  }
  int index = HUE_BASE;
  for (const auto& intensity : LEVELS) {
    for (const auto& level : intensity) {
      for (int j = 0; j < HUE_STEPS; ++j) {
        g_vga.dac[index++] = DacColour{level[hue_step(j)], level[hue_step(j - HUE_THIRD)],
                                       level[hue_step(j - 2 * HUE_THIRD)]};
      }
    }
  }
  for (; index < DAC_COLOURS; ++index) g_vga.dac[index] = DacColour{0, 0, 0};
  vga_mark_changed();
}

// Rounding the start up makes frame_index(frame_start(k)) == k.
uint64_t vga_frame_index(Nanos t) {
  return (t / NS_PER_S) * FRAMES_PER_SECOND + ((t % NS_PER_S) * FRAMES_PER_SECOND) / NS_PER_S;
}

Nanos vga_frame_start(uint64_t k) {
  uint64_t whole = k / FRAMES_PER_SECOND, part = k % FRAMES_PER_SECOND;
  return whole * NS_PER_S + (part * NS_PER_S + FRAMES_PER_SECOND - 1) / FRAMES_PER_SECOND;
}

Nanos vga_next_retrace(Nanos t) {
  uint64_t k = frame_index(t);
  Nanos start = frame_start(k);
  return start == t ? t : frame_start(k + 1);
}

bool vga_in_retrace(Nanos t) { return t - frame_start(frame_index(t)) < VGA_RETRACE_NS; }

void vga_check_memory() {
  VgaState& s = g_vga;
  if (s.mode == VideoMode::GRAPHICS_320X200) {
    const uint8_t* mem = mem_at(FarPtr{GRAPHICS_SEGMENT, 0});
    if (std::memcmp(mem, s.shown_graphics, sizeof s.shown_graphics) != 0) {
      std::memcpy(s.shown_graphics, mem, sizeof s.shown_graphics);
      vga_mark_changed();
    }
  } else {
    const uint8_t* mem = mem_at(FarPtr{TEXT_SEGMENT, 0});
    if (std::memcmp(mem, s.shown_text, sizeof s.shown_text) != 0) {
      std::memcpy(s.shown_text, mem, sizeof s.shown_text);
      vga_mark_changed();
    }
  }
}

bool vga_memory_differs_from_shown() {
  const VgaState& s = g_vga;
  if (s.mode == VideoMode::GRAPHICS_320X200)
    return std::memcmp(mem_at(FarPtr{GRAPHICS_SEGMENT, 0}), s.shown_graphics,
                       sizeof s.shown_graphics) != 0;
  return std::memcmp(mem_at(FarPtr{TEXT_SEGMENT, 0}), s.shown_text, sizeof s.shown_text) != 0;
}

void vga_reset() {
  uint64_t generation = g_vga.generation + 1;
  g_vga = VgaState{};
  g_vga.generation = generation;
  std::memcpy(g_vga.text_font, DEFAULT_FONT, sizeof g_vga.text_font);
  mem_copy_in(VGA_ROM_FONT, DEFAULT_FONT, sizeof DEFAULT_FONT);
  g_vga.graphics_font = VGA_ROM_FONT;
  g_vga.graphics_font_height = TEXT_CELL_HEIGHT;
  vga_load_text_dac();
  // Power-on text screen: blanks in light grey on black.
  for (uint32_t i = 0; i < TEXT_MEMORY_BYTES; i += TEXT_CELL_BYTES) {
    mem_write16(FarPtr{TEXT_SEGMENT, static_cast<uint16_t>(i)}, BLANK_CELL);
  }
  mem_fill(FarPtr{GRAPHICS_SEGMENT, 0}, 0, GRAPHICS_MEMORY_BYTES);

  PortHandlers handlers;
  handlers.device = &g_vga;
  handlers.read = vga_port_read;
  handlers.write = vga_port_write;
  for (uint16_t port : {VGA_DAC_WRITE_INDEX_PORT, VGA_DAC_READ_INDEX_PORT, VGA_DAC_DATA_PORT,
                        VGA_INPUT_STATUS_PORT}) {
    port_claim(port, handlers);
  }
}

bool vga_graphics_text_shown(const GraphicsTextCell& cell, int index, const uint8_t* frame_buffer) {
  if (!cell.drawn || index < 0 || index >= GRAPHICS_TEXT_CELLS) return false;
  constexpr int GLYPH_WIDTH = 8;
  constexpr uint8_t LEFTMOST_PIXEL = 0x80;
  int column = index % GRAPHICS_TEXT_COLUMNS, row = index / GRAPHICS_TEXT_COLUMNS;
  for (int y = 0; y < cell.height; ++y) {
    int py = row * cell.height + y;
    if (py >= GRAPHICS_HEIGHT) break;
    const uint8_t* pixels = frame_buffer + py * GRAPHICS_WIDTH + column * GLYPH_WIDTH;
    for (int x = 0; x < GLYPH_WIDTH; ++x) {
      bool on = (cell.glyph[y] & (LEFTMOST_PIXEL >> x)) != 0;
      if (pixels[x] != (on ? cell.colour : 0)) return false;
    }
  }
  return true;
}
