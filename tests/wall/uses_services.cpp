// What the program may do: the platform's services and the standard headers
// the wall lets in.
#include <cstring>

#include "platform/bios/video_bios.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/memory.h"
#include "platform/machine/port_numbers.h"
#include "platform/machine/ports.h"

int use_the_services(char* text, size_t size) {
  if (size == 0) return 0;
  uint16_t handle = 0;
  if (dos_open("FILM.ZM", 0, handle) != 0) return 0;
  port_out8(VGA_DAC_WRITE_INDEX_PORT, 0);
  mem_write8(FarPtr{GRAPHICS_SEGMENT, 0}, 1);
  std::strncpy(text, "ZM", size - 1);
  text[size - 1] = '\0';
  return static_cast<int>(std::strlen(text) + clock_now() % 2);
}
