#include "platform/host/boot.h"

#include "platform/bios/bios.h"
#include "platform/devices/dma.h"
#include "platform/devices/dsp.h"
#include "platform/devices/fm.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/pic.h"
#include "platform/devices/pit.h"
#include "platform/devices/speaker.h"
#include "platform/devices/vga.h"
#include "platform/xms/xms_boot.h"

void boot_platform(const MachineConfig& machine, const DosConfig& dos) {
  machine_boot(machine);
  pic_reset();
  pit_reset();
  keyboard_reset();
  speaker_device_reset();
  vga_reset();
  dma_reset();
  dsp_reset_device();
  fm_reset();
  bios_boot();
  dos_boot(dos);
  xms_boot(machine.xms_present, machine.xms_kb);
}
