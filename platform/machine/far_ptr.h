#pragma once
// Real-mode addresses: segment:offset over one megabyte.
#include <cstdint>

struct FarPtr {
  uint16_t segment = 0;
  uint16_t offset = 0;
  constexpr bool is_null() const { return segment == 0 && offset == 0; }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

constexpr FarPtr NULL_FAR{0, 0};

// Linear address segment * 16 + offset, wrapped to 20 bits as on an 8086.
constexpr uint32_t linear_address(FarPtr p) {
  return ((static_cast<uint32_t>(p.segment) << 4) + p.offset) & 0xFFFFFu;
}

// The same address with an offset of 0 to 15.
constexpr FarPtr normalise(FarPtr p) {
  uint32_t lin = (static_cast<uint32_t>(p.segment) << 4) + p.offset;
  return FarPtr{static_cast<uint16_t>(lin >> 4), static_cast<uint16_t>(lin & 0xF)};
}

constexpr FarPtr far_from_linear(uint32_t lin) {
  return FarPtr{static_cast<uint16_t>((lin >> 4) & 0xFFFF), static_cast<uint16_t>(lin & 0xF)};
}

// Normalised address `bytes` further on; may cross any number of 64 KB boundaries.
constexpr FarPtr far_add(FarPtr p, uint32_t bytes) {
  return far_from_linear(((static_cast<uint32_t>(p.segment) << 4) + p.offset + bytes));
}
