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

namespace {
// The devices in the order they come up: each claims its ports, and a sound
// device registers its source, as the machine's configuration has it.
constexpr void (*DEVICE_RESETS[])() = {
    pic_reset,             // interrupt controller
    pit_reset,             // timer
    keyboard_reset,        // keyboard controller
    speaker_device_reset,  // PC speaker
    vga_reset,             // display adapter
    dma_reset,             // DMA controller
    dsp_reset_device,      // sound card's DSP
    fm_reset,              // sound card's FM status
};
}  // namespace

void boot_platform(const MachineConfig& machine, const DosConfig& dos) {
  machine_boot(machine);
  for (auto reset : DEVICE_RESETS) reset();
  bios_boot();
  dos_boot(dos);
  xms_boot(machine.xms_present, machine.xms_kb);
}
