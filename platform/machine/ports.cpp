/*
 * Routes port accesses through a table with an entry for every 16-bit port number, so no index
 * needs a range check. An access first passes a safe point and only then looks up its device.
 */
#include "platform/machine/ports.h"

#include "platform/machine/clock.h"
#include "platform/machine/internal.h"

namespace {
PortHandlers g_ports[PORT_COUNT];
PortWriteObserver g_write_observer = nullptr;
void* g_write_observer_context = nullptr;
}  // namespace

uint8_t port_in8(uint16_t port) {
  safe_point(NS_PER_US);
  const PortHandlers& h = g_ports[port];
  if (h.read == nullptr) return OPEN_BUS_VALUE;
  // A count, not a flag, so that a handler which reads another port leaves the outer read still
  // marked. The safe point above runs before this read is counted.
  ++machine_internal::g_port_read_depth;
  uint8_t v = h.read(h.device, port);
  --machine_internal::g_port_read_depth;
  return v;
}

void port_out8(uint16_t port, uint8_t value) {
  safe_point(NS_PER_US);
  if (g_write_observer != nullptr)
    g_write_observer(g_write_observer_context, port, value, clock_now());
  const PortHandlers& h = g_ports[port];
  if (h.write != nullptr) h.write(h.device, port, value);
  // An unmask or acknowledgement lets a waiting interrupt in before the next instruction.
  if (machine_internal::g_delivery_requested) machine_internal::deliver_interrupts();
}

void port_claim(uint16_t port, PortHandlers handlers) { g_ports[port] = handlers; }

void port_release_all() {
  for (PortHandlers& h : g_ports) h = PortHandlers{};
  ports_observe_writes(nullptr, nullptr);
}

void ports_observe_writes(PortWriteObserver observer, void* context) {
  g_write_observer = observer;
  g_write_observer_context = context;
}
