#pragma once
#include "platform/host_only.h"
// State shared by the machine core's own files; nothing outside
// platform/machine includes this.
#include <cstdint>

namespace machine_internal {
extern bool g_delivery_requested;
// Inside a port read: its own safe point does not break a run of polls.
extern int g_port_read_depth;
void deliver_interrupts();
}  // namespace machine_internal
