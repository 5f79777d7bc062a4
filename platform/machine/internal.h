#pragma once
// State shared by the machine core's own files; nothing outside
// platform/machine includes this.
#include <cstdint>

namespace machine_internal {
extern bool g_delivery_requested;
void deliver_interrupts();
}  // namespace machine_internal
