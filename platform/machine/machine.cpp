/*
 * Boots the machine by storing a copy of the configuration and resetting the parts in turn. This
 * drops the observers of memory, ports and delays, so they must be set after a boot.
 */
#include "platform/machine/machine.h"

#include "platform/machine/cpu.h"
#include "platform/machine/delay.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "platform/machine/sound_sources.h"

namespace {
MachineConfig g_config;
}

void machine_boot(const MachineConfig& config) {
  g_config = config;
  clock_reset(config.clock);
  cpu_reset();
  mem_clear_all();
  heap_reset(config.heap_kb);
  port_release_all();
  sound_sources_forget_all();
  delay_observe(nullptr, nullptr);
}

const MachineConfig& machine_config() { return g_config; }

void machine_power_off() { throw MachinePowerOff{}; }
