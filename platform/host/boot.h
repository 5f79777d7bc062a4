#pragma once
#include "platform/host_only.h"
// A whole fresh PC: machine, devices, BIOS and DOS, in that order.
#include "platform/dos/dos_boot.h"
#include "platform/machine/machine.h"

void boot_platform(const MachineConfig& machine, const DosConfig& dos);
