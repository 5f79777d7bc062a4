#include "platform/machine/ports.h"

#include "platform/machine/clock.h"

namespace {
PortHandlers g_ports[0x10000];
}

uint8_t port_in8(uint16_t port) {
  safe_point(NS_PER_US);
  const PortHandlers& h = g_ports[port];
  return h.read != nullptr ? h.read(h.device, port) : 0xFF;
}

void port_out8(uint16_t port, uint8_t value) {
  safe_point(NS_PER_US);
  const PortHandlers& h = g_ports[port];
  if (h.write != nullptr) h.write(h.device, port, value);
}

void port_claim(uint16_t port, PortHandlers handlers) { g_ports[port] = handlers; }

void port_release_all() {
  for (PortHandlers& h : g_ports) h = PortHandlers{};
}
