// A small program on the virtual PC for the backend tests: it shows a known
// text screen (a shadowed window, control bytes in text memory, a row of
// keys read) and logs every keystroke it reads, one "SSCC" hex line each, to
// the host file named by ZM_PROBE_LOG. With ZM_PROBE_KEEP set it ends as a
// console program does, its last screen left in the terminal.
//   q  quit          g  mode 13h test picture      t  back to the text screen
//   d  dump-png to the host file named by ZM_PROBE_PNG, then log "DUMPED"
//   s  the DOS shell (the user's shell, in the terminal), then log "SHELL n"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bios/keyboard_bios.h"
#include "platform/bios/video_bios.h"
#include "platform/dos/dos.h"
#include "platform/host/dumps.h"
#include "platform/host/entry.h"
#include "platform/host/terminal_backend.h"
#include "platform/machine/memory.h"

namespace {

std::FILE* g_log = nullptr;
uint16_t g_keys[8];
int g_key_count = 0;

void log_line(const char* text) {
  if (g_log == nullptr) return;
  std::fputs(text, g_log);
  std::fputc('\n', g_log);
  std::fflush(g_log);
}

void put(int x, int y, uint8_t c, uint8_t attribute) {
  FarPtr p{TEXT_SEGMENT, static_cast<uint16_t>((y * 80 + x) * 2)};
  mem_write8(p, c);
  mem_write8(far_add(p, 1), attribute);
}

void put_text(int x, int y, const char* s, uint8_t attribute) {
  for (; *s; ++s, ++x) put(x, y, static_cast<uint8_t>(*s), attribute);
}

void show_keys() {
  char text[80] = "KEYS:";
  for (int i = 0; i < g_key_count; ++i) {
    std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), " %04X", g_keys[i]);
  }
  for (int x = 0; x < 80; ++x) put(x, 16, ' ', 0x17);
  put_text(2, 16, text, 0x1E);
}

void draw_text_screen() {
  bios_set_cursor_shape(0x20, 0);
  // Colour 1 as the viewer's blue, so true colour is seen exactly.
  bios_set_dac_register(1, 0, 22, 35);
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 80; ++x) put(x, y, ' ', 0x17);
  }
  put_text(30, 0, "BACKEND PROBE", 0x1F);
  // A window with its frame and a shadow of half and full blocks.
  const int x1 = 10, y1 = 3, x2 = 50, y2 = 9;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) put(x, y, ' ', 0x70);
  }
  for (int x = x1; x <= x2; ++x) {
    put(x, y1, 0xC4, 0x70);
    put(x, y2, 0xC4, 0x70);
  }
  for (int y = y1; y <= y2; ++y) {
    put(x1, y, 0xB3, 0x70);
    put(x2, y, 0xB3, 0x70);
  }
  put(x1, y1, 0xDA, 0x70);
  put(x2, y1, 0xBF, 0x70);
  put(x1, y2, 0xC0, 0x70);
  put(x2, y2, 0xD9, 0x70);
  put_text(x1 + 2, y1 + 2, "Frame text", 0x70);
  for (int y = y1 + 1; y <= y2; ++y) put(x2 + 1, y, 0xDB, 0x15);
  put(x2 + 1, y1, 0xDC, 0x15);
  for (int x = x1 + 1; x <= x2 + 1; ++x) put(x, y2 + 1, 0xDF, 0x15);
  // Bytes a terminal would obey if they reached it raw.
  const uint8_t hostile[] = {0x1B, 0x07, 0x9B, 0x1B, '[', '2', 'J', 0x08, 0x0D, 0x0A, 0x00, 0x7F};
  put_text(2, 13, "RAW:", 0x17);
  for (int i = 0; i < 12; ++i) put(7 + i, 13, hostile[i], 0x4F);
  show_keys();
}

void draw_graphics_screen() {
  bios_set_video_mode(0x13);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t colour = static_cast<uint8_t>(y < 100 ? (x < 160 ? 4 : 2) : (x < 160 ? 1 : 15));
      mem_write8(far_add(FarPtr{GRAPHICS_SEGMENT, 0}, static_cast<uint32_t>(y * 320 + x)), colour);
    }
  }
}

int probe_main(int, char**) {
  draw_text_screen();
  char ready[32];
  std::snprintf(ready, sizeof ready, "READY %d", static_cast<int>(getpid()));
  log_line(ready);
  for (;;) {
    uint16_t key = bios_read_key();
    char line[16];
    std::snprintf(line, sizeof line, "%04X", key);
    log_line(line);
    if (g_key_count == 8) {
      std::memmove(g_keys, g_keys + 1, sizeof g_keys - sizeof g_keys[0]);
      --g_key_count;
    }
    g_keys[g_key_count++] = key;
    char c = static_cast<char>(key & 0xFF);
    if (c == 'q') return 0;
    if (c == 'g') {
      draw_graphics_screen();
      continue;
    }
    if (c == 't') {
      bios_set_video_mode(0x03);
      draw_text_screen();
      continue;
    }
    show_keys();
    if (c == 's') {
      const char* argv[] = {"Z:\\COMMAND.COM", nullptr};
      uint16_t code = 0;
      uint16_t result = dos_exec(argv[0], argv, code);
      char text[32];
      std::snprintf(text, sizeof text, "SHELL %u", result);
      log_line(text);
    }
    if (c == 'd') {
      const char* png = std::getenv("ZM_PROBE_PNG");
      log_line(png != nullptr && dump_png(png) ? "DUMPED" : "DUMP FAILED");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* log_path = std::getenv("ZM_PROBE_LOG");
  if (log_path != nullptr) g_log = std::fopen(log_path, "a");
  terminal_set_keep_final_screen(std::getenv("ZM_PROBE_KEEP") != nullptr);
  ProgramInfo info{"zm_backend_probe", "PROBE.EXE", "Shows a test screen and logs its keys.", "",
                   false};
  int status = platform_main(argc, argv, info, probe_main);
  if (g_log != nullptr) std::fclose(g_log);
  return status;
}
