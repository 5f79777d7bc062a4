#pragma once
// The I/O port bus. A port no device claims reads 0xFF; writes to it vanish.
// Every access is a safe point and costs about 1 microsecond of machine time.
#include <cstdint>

#include "platform/machine/clock.h"

constexpr uint8_t OPEN_BUS_VALUE = 0xFF;
constexpr uint32_t PORT_COUNT = 0x10000;

struct PortHandlers {
  void* device = nullptr;
  uint8_t (*read)(void* device, uint16_t port) = nullptr;
  void (*write)(void* device, uint16_t port, uint8_t value) = nullptr;
};

uint8_t port_in8(uint16_t port);
void port_out8(uint16_t port, uint8_t value);

// Devices claim their ports at boot.
void port_claim(uint16_t port, PortHandlers handlers);
void port_release_all();

// Told of every port write, with the machine time, before the device that
// claims the port sees it; for tests and benchmarks. One observer at a time
// (null stops it); a machine boot stops it.
using PortWriteObserver = void (*)(void* context, uint16_t port, uint8_t value, Nanos at);
void ports_observe_writes(PortWriteObserver observer, void* context);
