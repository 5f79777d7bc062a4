// What the program may do: the platform's services and the standard headers
// the wall lets in.
#include <cstdio>
#include <cstring>

#include "platform/bios/video_bios.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/memory.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"

int use_the_services(char* text, size_t size) {
  uint16_t handle = 0;
  if (dos_open("FILM.ZM", 0, handle) != 0) return 0;
  port_out8(VGA_DAC_WRITE_INDEX_PORT, 0);
  mem_write8(FarPtr{GRAPHICS_SEGMENT, 0}, 1);
  return std::snprintf(text, size, "%llu", static_cast<unsigned long long>(clock_now()));
}
